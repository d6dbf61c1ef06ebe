#include "ui/DroppedNames.h"

#include <QMimeData>
#include <QUrl>

#include "base/CdAddress.h"
#include "base/FileNameCodec.h"
#include "base/PathRules.h"

namespace {

bool isStreamScheme(const QString& scheme)
{
    const QString lower = scheme.toLower();
    return lower == QLatin1String("http") || lower == QLatin1String("https") || lower == QLatin1String("ftp");
}

bool isFileScheme(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

// The file a file address names; empty when it lies on another host.
QString localFile(const QUrl& url)
{
    if (!url.host().isEmpty() && url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    // From the encoded form, so bytes that are not UTF-8 survive.
    return DecodeFileName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

// What one URL of a list names; empty when it is none of ours.
QString nameOfUrl(const QUrl& url)
{
    if (isFileScheme(url))
        return localFile(url);
    if (isStreamScheme(url.scheme()) && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    if (IsCdAddress(url.toString(QUrl::FullyEncoded)))
        return url.toString(QUrl::FullyEncoded);
    return {};
}

// One line of text as a link; file addresses only where asked.
QString nameOfLine(const QString& text, bool fileAddresses)
{
    const QUrl url(text);
    if (url.isValid() && isStreamScheme(url.scheme()) && !url.host().isEmpty())
        return url.toString(QUrl::FullyEncoded);
    if (IsCdAddress(text))
        return text;
    // Only a whole path: a relative one would be read against wherever the
    // player happens to run.
    if (fileAddresses && url.isValid() && isFileScheme(url) && url.path().startsWith(QLatin1Char('/')))
        return localFile(url);
    return {};
}

}  // namespace

QStringList DroppedNames(const QMimeData& mime)
{
    QStringList names;
    const QList<QUrl> urls = mime.urls();
    for (const QUrl& url : urls) {
        if (const QString name = nameOfUrl(url); !name.isEmpty())
            names << name;
    }
    if (urls.isEmpty() && mime.hasText()) {
        for (const QString& line : mime.text().split(QLatin1Char('\n'))) {
            if (const QString name = nameOfLine(TrimControl(line), false); !name.isEmpty())
                names << name;
        }
    }
    return names;
}

TypedAddresses AddressesInText(const QString& text)
{
    TypedAddresses read;
    if (text.size() >= kAddressTextLimit) {
        read.tooLong = true;
        return read;
    }
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = TrimControl(line);
        if (trimmed.isEmpty())
            continue;
        if (const QString name = nameOfLine(trimmed, true); !name.isEmpty())
            read.names << name;
        else
            ++read.refused;
    }
    return read;
}

TypedAddresses PastedAddresses(const QMimeData& mime)
{
    const QList<QUrl> urls = mime.urls();
    if (urls.isEmpty())
        return AddressesInText(mime.hasText() ? mime.text() : QString());
    TypedAddresses read;
    qsizetype length = 0;
    for (const QUrl& url : urls)
        length += url.toString(QUrl::FullyEncoded).size() + 1;
    if (length >= kAddressTextLimit) {
        read.tooLong = true;
        return read;
    }
    for (const QUrl& url : urls) {
        if (const QString name = nameOfUrl(url); !name.isEmpty())
            read.names << name;
        else
            ++read.refused;
    }
    return read;
}
