#pragma once
// What a name the player is given names, told in one place above the path
// rules and CD addresses: its kind, whether it is an address, and the title
// it is shown by. The add, the engine's open and the playlist readers ask
// here, so a name is never one kind to one and another to the next.

#include <QString>
#include <QStringView>

enum class NameKind {
    CdAddress,        // cdda://: a disc or one of its tracks (CdAddress.h)
    StationLink,      // an internet address of a playlist, read for its entries
    InternetAddress,  // any other http, https or ftp address: a stream
    LocalFile,        // a track, by an extension the player plays
    PlaylistFile,     // a .pls, .m3u or .m3u8 file
    Folder,
    Drive,    // a block device by its path: the disc in that drive
    Unknown,  // nothing the player reads
};

// Which extensions name a track: the described fifteen, or those and the
// formats beyond them that FFmpeg plays (the "more formats" option, and
// whatever the desktop hands over).
enum class TrackFormats { Described, More };

// What the disk holds under a path, as far as a name's kind goes.
enum class PathType { Other, Folder, BlockDevice };
using PathLookup = PathType (*)(const QString& path);
// One stat of the path (links followed): it may wait on a slow disk.
PathType LookUpPath(const QString& path);

// The kind of a name. An address is told by its scheme, control characters
// cut from both ends: a CD address, else an internet address, a station link
// when its path before any query ends in .pls, .m3u or .m3u8 in any letter
// case. Any other name is local and read as given, as a file name may begin
// or end with a blank: a track by its extension; else, for an absolute path
// and with a lookUp, what the disk holds there (asked once: a folder or a
// drive); else a playlist file by its extension; else unknown. Without a
// lookUp the disk is never touched. The formats say which extensions are
// tracks'.
NameKind ClassifyName(const QString& name, PathLookup lookUp = nullptr,
                      TrackFormats formats = TrackFormats::Described);

// True when the extension, in any letter case, is one of a track the player
// plays: .mp1 .mp2 .mp3 .mpga .wav .ogg .wma .cda .mod .s3m .it .umx .mo3
// .mtm .xm; with TrackFormats::More also those of MoreFormatsExtensions.
bool HasTrackExtension(const QString& path, TrackFormats formats = TrackFormats::Described);

// The extensions, lower case and without the dot, that name a track only
// with TrackFormats::More: flac opus oga m4a mp4 aac wv ape mpc aif aiff
// aifc.
const QStringList& MoreFormatsExtensions();

// The name a format of MoreFormatsExtensions goes by ("FLAC", "Opus"), from
// the path's extension; empty for any other extension.
QString MoreFormatsName(const QString& path);

// The path of an address: from the first '/' after the server to the query
// or fragment; empty when there is none.
QStringView AddressPath(QStringView address);

// True when the text, trimmed, begins with http://, https:// or ftp:// in any
// letter case.
bool IsInternetAddress(const QString& text);

// Display title of a path or address. An address (trimmed, it begins with
// "http:", "https:" or "ftp:") gives the text behind its last '/' without its
// extension; a CD track's address "Track NN" (CdAddress.h); any other path
// gives its name part without its extension.
QString TitleFromPath(const QString& path);
