#include "CdAddress.h"

#include "PathRules.h"

namespace {

const QLatin1String kScheme("cdda://");
const QLatin1String kDevices("/dev/");

// A device name under /dev as an address may hold it: no '/', no escapes.
bool isDriveName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-'
              || u == u'_'))
            return false;
    }
    return true;
}

// 1..99 in one or two digits.
int trackNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 2)
        return 0;
    int n = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return 0;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// The track a last part of an address names: "3", "03", or "Track 3.wav"
// as a desktop file system shows the tracks of a disc; 0 for none.
int trackOfPart(QStringView part)
{
    if (const int n = trackNumber(part))
        return n;
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(part.toUtf8()));
    if (!name.startsWith(u"Track ", Qt::CaseInsensitive) || !name.endsWith(u".wav", Qt::CaseInsensitive))
        return 0;
    return trackNumber(QStringView(name).sliced(6, name.size() - 10));
}

}  // namespace

bool IsCdAddress(const QString& text)
{
    return TrimControlView(text).startsWith(kScheme, Qt::CaseInsensitive);
}

std::optional<CdAddress> ParseCdAddress(const QString& text)
{
    const QStringView trimmed = TrimControlView(text);
    if (!trimmed.startsWith(kScheme, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView rest = trimmed.sliced(kScheme.size());
    CdAddress address;
    if (!rest.startsWith(u'/')) {
        // A drive by its name, then at most a track.
        const qsizetype slash = rest.indexOf(u'/');
        const QStringView name = slash < 0 ? rest : rest.first(slash);
        const QStringView tail = slash < 0 ? QStringView() : rest.sliced(slash + 1);
        if (!name.isEmpty() && !isDriveName(name))
            return std::nullopt;
        if (!tail.isEmpty() && (address.track = trackOfPart(tail)) == 0)
            return std::nullopt;
        if (!name.isEmpty())
            address.drive = kDevices + name.toString();
        return address;
    }
    // A drive by its path, its last part a track when it reads as one.
    QStringView path = rest;
    const qsizetype last = path.lastIndexOf(u'/');
    if ((address.track = trackOfPart(path.sliced(last + 1))) != 0)
        path = path.first(last);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path.isEmpty() || path == u"/")
        return address;
    address.drive = LocalPathOfFileUri(QStringLiteral("file://") + path.toString());
    if (address.drive.isEmpty())
        return std::nullopt;  // a NUL byte
    return address;
}

QString CdAddressOf(const QString& drive, int track)
{
    QString out = kScheme;
    if (drive.startsWith(kDevices) && isDriveName(QStringView(drive).sliced(kDevices.size()))) {
        out += QStringView(drive).sliced(kDevices.size());
    } else if (!drive.isEmpty()) {
        out += FileUriOfPath(drive).mid(QStringLiteral("file://").size());
        // A path whose last part reads as a track is the whole disc only
        // with a '/' after it.
        if (track == 0 && trackOfPart(QStringView(out).sliced(out.lastIndexOf(u'/') + 1)) != 0)
            out += u'/';
    }
    if (track > 0)
        out += u'/' + QString::number(track);
    return out;
}

QString CdTrackTitle(int track)
{
    return QStringLiteral("Track %1").arg(track, 2, 10, QLatin1Char('0'));
}
