/*
 * Sorts a name into its kind and derives the title shown for it, from the text alone wherever that
 * is enough. ClassifyName runs its tests in a fixed order, and the first that fits decides. The
 * disk is reached through the function pointer the caller passes, a role LookUpPath fits. Internet
 * addresses are trimmed before they are examined, while local names go to the path rules
 * untouched.
 */
#include "NameKind.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QStringList>

#include <sys/stat.h>

#include "CdAddress.h"
#include "FileNameCodec.h"
#include "PathRules.h"

namespace {

// The length of the internet scheme ("http:", "https:" or "ftp:", in any
// letter case) the trimmed text begins with; 0 for none. An address has
// "//" after it; the title rule takes the scheme alone as the mark.
qsizetype internetScheme(QStringView trimmed)
{
    // The schemes are in capitals because StartsWithUpperCaseAscii folds the text and not the
    // prefix. The colon belongs to each, so "https:" cannot match "HTTP:" and the order does not
    // matter.
    for (const char* scheme : {"HTTP:", "HTTPS:", "FTP:"}) {
        if (StartsWithUpperCaseAscii(trimmed, scheme))
            return qsizetype(std::strlen(scheme));
    }
    return 0;
}

bool isInternetAddress(QStringView trimmed)
{
    const qsizetype scheme = internetScheme(trimmed);
    return scheme > 0 && trimmed.sliced(scheme).startsWith(u"//");
}

// Looks at the very end of the text, so it needs a path already cut off before its query, as
// AddressPath returns it.
bool endsWithPlaylistExtension(QStringView text)
{
    return text.endsWith(u".pls", Qt::CaseInsensitive) || text.endsWith(u".m3u", Qt::CaseInsensitive)
           || text.endsWith(u".m3u8", Qt::CaseInsensitive);
}

// The formats beyond the described ones, by extension; AAC and ALAC share
// the MP4 container's.
struct MoreFormat {
    const char* extension;
    const char* name;
};
constexpr MoreFormat kMoreFormats[] = {
    {"flac", "FLAC"},    {"opus", "Opus"},    {"oga", "Ogg"},     {"m4a", "M4A"},
    {"mp4", "MP4"},      {"aac", "AAC"},      {"wv", "WavPack"},  {"ape", "Monkey's Audio"},
    {"mpc", "Musepack"}, {"aif", "AIFF"},     {"aiff", "AIFF"},   {"aifc", "AIFF"},
};

const MoreFormat* moreFormatOf(const QString& path)
{
    const QString ext = ExtractFileExt(path);
    // ExtractFileExt keeps the dot, so "song." gives "." with nothing to look up. The test also
    // keeps sliced(1) in range when there is no extension.
    if (ext.size() < 2)
        return nullptr;
    const QStringView bare = QStringView(ext).sliced(1);
    for (const MoreFormat& format : kMoreFormats) {
        if (bare.compare(QLatin1String(format.extension), Qt::CaseInsensitive) == 0)
            return &format;
    }
    return nullptr;
}

bool hasPlaylistExtension(const QString& path)
{
    const QString ext = UpperCaseAscii(ExtractFileExt(path));
    return ext == QLatin1String(".PLS") || ext == QLatin1String(".M3U") || ext == QLatin1String(".M3U8");
}

}  // namespace

PathType LookUpPath(const QString& path)
{
    struct stat st {};
    // A path that cannot be examined counts as Other, which sends ClassifyName on to the playlist
    // extension instead of failing.
    if (::stat(EncodeFileName(path).constData(), &st) != 0)
        return PathType::Other;
    if (S_ISBLK(st.st_mode))
        return PathType::BlockDevice;
    return S_ISDIR(st.st_mode) ? PathType::Folder : PathType::Other;
}

NameKind ClassifyName(const QString& name, PathLookup lookUp, TrackFormats formats)
{
    if (IsCdAddress(name))
        return NameKind::CdAddress;
    if (const QStringView trimmed = TrimControlView(name); isInternetAddress(trimmed))
        return endsWithPlaylistExtension(AddressPath(trimmed)) ? NameKind::StationLink : NameKind::InternetAddress;
    // Tested before the disk, so a folder called "live.mp3" is a LocalFile and a track by its
    // extension costs no stat.
    if (HasTrackExtension(name, formats))
        return NameKind::LocalFile;
    if (lookUp && name.startsWith(u'/')) {
        switch (lookUp(name)) {
        case PathType::Folder:
            return NameKind::Folder;
        case PathType::BlockDevice:
            return NameKind::Drive;
        case PathType::Other:
            break;
        }
    }
    return hasPlaylistExtension(name) ? NameKind::PlaylistFile : NameKind::Unknown;
}

bool HasTrackExtension(const QString& path, TrackFormats formats)
{
    // Built once, on the first call. The entries carry the dot and capitals because they are
    // compared with the upper-cased extension.
    static const QStringList tracks{".MP1", ".MP2", ".MP3", ".WAV", ".OGG", ".MOD", ".MPGA", ".WMA",
                                    ".CDA", ".S3M", ".IT",  ".UMX", ".MO3", ".MTM", ".XM"};
    if (tracks.contains(UpperCaseAscii(ExtractFileExt(path))))
        return true;
    return formats == TrackFormats::More && moreFormatOf(path);
}

const QStringList& MoreFormatsExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        for (const MoreFormat& format : kMoreFormats)
            list << QLatin1String(format.extension);
        return list;
    }();
    return extensions;
}

QString MoreFormatsName(const QString& path)
{
    const MoreFormat* format = moreFormatOf(path);
    return format ? QString::fromLatin1(format->name) : QString();
}

QStringView AddressPath(QStringView address)
{
    const qsizetype server = address.indexOf(u"://");
    if (server < 0)
        return {};
    qsizetype end = address.size();
    for (const char16_t mark : {u'?', u'#'}) {
        const qsizetype at = address.indexOf(QChar(mark), server + 3);
        if (at >= 0)
            end = std::min(end, at);
    }
    const qsizetype start = address.indexOf(u'/', server + 3);
    if (start < 0 || start > end)
        return {};
    return address.sliced(start, end - start);
}

bool IsInternetAddress(const QString& text)
{
    return isInternetAddress(TrimControlView(text));
}

QString TitleFromPath(const QString& path)
{
    // An address with track 0 is not titled here and goes on to the rules below.
    if (const std::optional<CdAddress> cd = ParseCdAddress(path); cd && cd->track > 0)
        return CdTrackTitle(cd->track);
    if (internetScheme(TrimControlView(path)) > 0) {
        // Without any '/' the index is -1, and mid(0) takes the whole text.
        const qsizetype slash = path.lastIndexOf(u'/');
        QString last = path.mid(slash + 1);
        // When the last part is the server itself, the "user:password@"
        // before it is never shown.
        const qsizetype scheme = path.indexOf(QLatin1String("://"));
        // The last '/' is then the second one of "://". Cutting at the last '@' also removes a
        // password that holds an '@' itself.
        if (scheme >= 0 && slash == scheme + 2)
            last = last.mid(last.lastIndexOf(u'@') + 1);
        // In the last part of an address a ':' starts a port, so a '.' before
        // it ("radio.example.com:8000") begins no extension.
        const qsizetype dot = last.lastIndexOf(u'.');
        if (dot < 0 || last.indexOf(u':', dot) >= 0)
            return last;
        return last.left(dot);
    }
    return RemoveFileExt(ExtractFileName(path));
}
