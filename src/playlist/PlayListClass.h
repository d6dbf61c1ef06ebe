#pragma once
// The list of tracks behind the player: for each entry a file path or internet
// address, a display title and a length text, in three parallel lists of
// equal count. Reads PLS and M3U (also .m3u8) playlists, from a file or as
// downloaded from an address, and writes PLS.

#include <QString>
#include <QStringList>

class ExistingFiles;
class ProfileFile;

class TPlaylist {
public:
    QStringList Files;
    QStringList Titles;
    // Length as a PLS file gave it, "0" where none is known; never interpreted.
    QStringList Lengths;
    // Folder of the playlist file read last, ending in '/'; only ResolvePath
    // reads it.
    QString BaseFolder;
    // Address of the playlist read last when it was downloaded, empty when
    // it was a file; only ResolvePath reads it.
    QString BaseAddress;
    // Set while titles from tags are chosen: an M3U's "#EXTINF:seconds,title"
    // line gives the entry after it its title and length (whole seconds),
    // as a PLS gives them. Off, such lines are comments like any other.
    bool ExtInfTitles = false;

    int Count() const { return int(Files.size()); }

    // The empty text for an index outside the list.
    QString GetFile(int i) const { return Files.value(i); }
    QString GetTitle(int i) const { return Titles.value(i); }

    // Add and Insert store the length "0". Insert at Count appends; an index
    // outside 0..Count is brought into that range.
    void Add(const QString& file, const QString& title);
    void Insert(int i, const QString& file, const QString& title);
    // An index outside the list changes nothing.
    void Delete(int i);
    // Leaves BaseFolder as it is.
    void Clear();

    static QString TitleFromPath(const QString& path);

    // The entry, trimmed, made absolute against BaseFolder: internet addresses,
    // CD addresses (CdAddress.h; none in a downloaded list) and absolute
    // paths stay as they are, anything else lies below
    // BaseFolder. A '\' is taken as '/' (playlists made on other systems).
    // A file: URI is the absolute path it names (LocalPathOfFileUri), taken
    // as it stands; the empty text when it names none (another host).
    // With a BaseAddress, a relative entry is resolved against it as a link
    // on that page would be; the empty text when that gives no http, https
    // or ftp address.
    QString ResolvePath(const QString& entry);

    // Both readers append to the list. They return false when the file could
    // not be read or a failure ended the reading; entries appended before
    // that stay. A missing PLS file reads as an empty one. An entry is kept
    // when it names an internet address, a CD or a regular file; a file found only
    // in another ASCII letter case (any folder of its path, or its name) is
    // stored as the disk spells it.
    bool LoadPLS(const QString& fileName);
    bool LoadM3U(const QString& fileName);
    // The same readers over the bytes of a playlist downloaded from address
    // (decoded as a file's): relative entries resolve against the address,
    // absolute paths and file: URIs name local files as in a file on disk
    // (a server can name no file it could not name by its path). Reading
    // fails at an entry past snd::PlaylistMeter::kMaxEntries, as any list
    // from the network: each costs memory, and a long address many times
    // over.
    bool ReadPLS(const QByteArray& bytes, const QString& address);
    bool ReadM3U(const QByteArray& bytes, const QString& address);
    // Writes a fresh [playlist] section (other sections of an existing file
    // are kept) and replaces the file whole; a failure leaves the old file
    // and is not reported. Reading it back gives the same entries: a local
    // path that a plain value would not give back (bytes that are not
    // UTF-8, a line break, a '\', a blank at its end) is written as a
    // file:// URI of its bytes, and a title made from such a path is left
    // for the reader to derive again. Any other list is written as plain
    // values.
    void SavePLS(const QString& fileName);

private:
    // Resolves a raw entry read from the playlist file and appends it; false
    // when it names neither an existing file nor an internet address.
    bool appendEntry(const QString& raw, const QString& title, bool titleGiven, const QString& length,
                     ExistingFiles& existing);
    void startReading(const QString& fileName);
    // Both false at an entry past maxEntries (< 0: no limit).
    bool appendPLS(const ProfileFile& pls, int maxEntries);
    bool appendM3U(QStringView text, int maxEntries);
};
