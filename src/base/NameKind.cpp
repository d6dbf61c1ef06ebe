#include "NameKind.h"

#include <cstring>
#include <optional>

#include "CdAddress.h"
#include "PathRules.h"

namespace {

// The length of the internet scheme ("http:", "https:" or "ftp:", in any
// letter case) the trimmed text begins with; 0 for none. An address has
// "//" after it; the title rule takes the scheme alone as the mark.
qsizetype internetScheme(QStringView trimmed)
{
    for (const char* scheme : {"HTTP:", "HTTPS:", "FTP:"}) {
        if (StartsWithUpperCaseAscii(trimmed, scheme))
            return qsizetype(std::strlen(scheme));
    }
    return 0;
}

}  // namespace

bool IsInternetAddress(const QString& text)
{
    const QStringView trimmed = TrimControlView(text);
    const qsizetype scheme = internetScheme(trimmed);
    return scheme > 0 && trimmed.sliced(scheme).startsWith(u"//");
}

QString TitleFromPath(const QString& path)
{
    if (const std::optional<CdAddress> cd = ParseCdAddress(path); cd && cd->track > 0)
        return CdTrackTitle(cd->track);
    if (internetScheme(TrimControlView(path)) > 0) {
        const qsizetype slash = path.lastIndexOf(u'/');
        QString last = path.mid(slash + 1);
        // When the last part is the server itself, the "user:password@"
        // before it is never shown.
        const qsizetype scheme = path.indexOf(QLatin1String("://"));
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
