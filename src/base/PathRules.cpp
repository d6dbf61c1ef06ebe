/*
 * Takes paths apart and converts between local paths and file: URIs by working on the text,
 * without touching the disk. The extension functions share extensionStart, so they agree on where
 * an extension begins. URI conversion goes through the bytes of EncodeFileName and DecodeFileName,
 * because the escapes stand for bytes and not for characters.
 */
#include "PathRules.h"

#include <QByteArray>

#include "FileNameCodec.h"

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A '%' not followed by two hex digits stands for itself.
QByteArray percentDecoded(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, hence i + 2. For "%20" high is 2 and low is 0,
        // giving 2 * 16 + 0 = 32, a blank.
        const int high = text.at(i) == '%' && i + 2 < text.size() ? hexDigit(text.at(i + 1)) : -1;
        const int low = high < 0 ? -1 : hexDigit(text.at(i + 2));
        if (low < 0) {
            out += text.at(i);
            continue;
        }
        out += char(high * 16 + low);
        // Steps over the digits, so decoded output is not examined again: "%2541" becomes "%41"
        // and not "A".
        i += 2;
    }
    return out;
}

// Index of the '.' that starts the extension of the name part, or -1.
qsizetype extensionStart(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    // A '/' behind the dot means the dot is in a folder's name: "/a.b/c" has no extension.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0)
        return -1;
    return dot;
}

}  // namespace

QString ExtractFilePath(const QString& path)
{
    // With no '/' the index is -1, so left(0) gives the empty folder part.
    return path.left(path.lastIndexOf(u'/') + 1);
}

QString ExtractFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString ExtractFileExt(const QString& path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString RemoveFileExt(const QString& path)
{
    const qsizetype dot = extensionStart(path);
    return dot < 0 ? path : path.left(dot);
}

QString UpperCaseAscii(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    }
    return out;
}

bool StartsWithUpperCaseAscii(QStringView text, const char* prefix)
{
    for (qsizetype i = 0; prefix[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text.at(i).unicode();
        if (c >= u'a' && c <= u'z')
            c -= u'a' - u'A';
        // The prefix is compared as it stands, so one with a lower-case letter would never match.
        if (c != char16_t(prefix[i]))
            return false;
    }
    return true;
}

QStringView TrimControlView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

QString TrimControl(const QString& text)
{
    const QStringView trimmed = TrimControlView(text);
    // Shares the text when there is nothing to trim.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

bool IsFileUri(const QString& text)
{
    return StartsWithUpperCaseAscii(TrimControlView(text), "FILE:");
}

QString LocalPathOfFileUri(const QString& uri)
{
    const QStringView trimmed = TrimControlView(uri);
    if (!StartsWithUpperCaseAscii(trimmed, "FILE:"))
        return {};
    QStringView path = trimmed.sliced(5);
    if (path.startsWith(u"//")) {
        const qsizetype slash = path.indexOf(u'/', 2);
        // Without a further '/' the host runs to the end of the text; the path is then empty and
        // is turned down below.
        const QStringView host = path.sliced(2, (slash < 0 ? path.size() : slash) - 2);
        if (!host.isEmpty() && host.compare(u"localhost", Qt::CaseInsensitive) != 0)
            return {};
        path = slash < 0 ? QStringView() : path.sliced(slash);
    }
    if (!path.startsWith(u'/'))
        return {};
    // The whole rest is the path: a '?' or '#' in a file name is no query.
    const QByteArray bytes = percentDecoded(EncodeFileName(path));
    // Tested after decoding, because "%00" becomes a NUL only there, and a NUL would end the name
    // early in a system call.
    if (bytes.contains('\0'))
        return {};
    return DecodeFileName(bytes);
}

QString FileUriOfPath(const QString& path)
{
    // A '%', '?' or '#' in the name is encoded too, so LocalPathOfFileUri gets the same bytes
    // back. The encoded result is pure ASCII, which fromLatin1 converts exactly.
    return QStringLiteral("file://") + QString::fromLatin1(EncodeFileName(path).toPercentEncoding("/!$&'()*+,;=:@"));
}
