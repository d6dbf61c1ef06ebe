/*
 * Turns file or server bytes of unknown encoding into text, and cuts text into lines. ReadTextFile
 * fetches the bytes through ReadFileBytes, which refuses what is missing, irregular or too long,
 * then hands them to DecodeText. Both decoders try UTF-8 on the whole input first and fall back
 * only when that reports an error, so one bad byte moves the whole text to the next encoding.
 * CP932 goes through Qt's converter where there is one and through iconv otherwise.
 */
#include "TextFile.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "FileNameCodec.h"
#include "UniqueFd.h"

namespace {

// glibc's converter, for a Qt built without ICU.
QString decodeCp932WithIconv(const QByteArray& bytes)
{
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1))
        return QString::fromLatin1(bytes);
    // Two output bytes for each input byte, so 3 bytes get room for 8; the spare 2 keep the buffer
    // from being empty.
    QByteArray out(bytes.size() * 2 + 2, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // On failure iconv leaves both pointers just past what it converted, so the good text
        // before a bad byte is kept and the next round resumes there.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break;  // cannot happen: every byte gives at most one UTF-16 unit
        // An invalid or cut-off sequence: show a replacement and go on.
        ++in;
        --inLeft;
        // U+FFFD goes out low byte first, to match the UTF-16LE around it.
        if (outLeft < 2)
            break;
        *outPtr++ = char(0xFD);
        *outPtr++ = char(0xFF);
        outLeft -= 2;
    }
    iconv_close(cd);
    const qsizetype units = (outPtr - out.data()) / 2;
    return QString(reinterpret_cast<const QChar*>(out.constData()), units);
}

// CP932 when every byte of it reads as CP932.
std::optional<QString> decodeCp932Strictly(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-31j", QStringConverter::Flag::Stateless);
    if (decoder.isValid()) {
        QString text = decoder.decode(bytes);
        // CP932 has no code for U+FFFD, so finding one means a byte was replaced, even if no error
        // was flagged.
        if (decoder.hasError() || text.contains(QChar::ReplacementCharacter))
            return std::nullopt;
        return text;
    }
    iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 2 + 2, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const bool ok = iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.constData()), (outPtr - out.data()) / 2);
}

}  // namespace

Cp932Decoder::Cp932Decoder() : FDecoder("windows-31j", QStringConverter::Flag::Stateless) {}

QString Cp932Decoder::operator()(QByteArrayView bytes)
{
    if (!FDecoder.isValid())
        return decodeCp932WithIconv(bytes.toByteArray());
    return FDecoder.decode(bytes);
}

QString DecodeText(const QByteArray& bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // The one mark is gone; a U+FEFF after it is a character of the text.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Decoding happens on conversion to QString, so hasError() means something only after this
    // line. Stateless makes a sequence cut off at the end an error too.
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    return Cp932Decoder()(view);
}

QString DecodeSentText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // The bytes "Caf" and 0xE9 fail as UTF-8 and, with 0xE9 a lead byte lacking its second, as
    // CP932; Latin-1 then gives "Café".
    if (std::optional<QString> cp932 = decodeCp932Strictly(bytes))
        return *cp932;
    return QString::fromLatin1(bytes);
}

TextFileStatus ReadTextFile(const QString& fileName, QString& text, qint64 maxBytes)
{
    text.clear();
    QByteArray bytes;
    const TextFileStatus status = ReadFileBytes(fileName, bytes, maxBytes);
    if (status == TextFileStatus::Read)
        text = DecodeText(bytes);
    return status;
}

TextFileStatus ReadFileBytes(const QString& fileName, QByteArray& bytes, qint64 maxBytes)
{
    bytes.clear();
    const QByteArray name = EncodeFileName(fileName);
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the check
    // below could refuse it.
    const UniqueFd fd(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? TextFileStatus::Missing : TextFileStatus::Unreadable;
    struct stat st {};
    // Asks the open descriptor, not the name, so the file checked is the one read even if the name
    // is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return TextFileStatus::Unreadable;
    if (st.st_size > maxBytes)
        return TextFileStatus::TooLarge;

    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Drops the part already read, so a failure never hands back half a file.
            bytes.clear();
            return TextFileStatus::Unreadable;
        }
        // The file may grow while we read it.
        if (bytes.size() + got > maxBytes) {
            bytes.clear();
            return TextFileStatus::TooLarge;
        }
        bytes.append(buffer, qsizetype(got));
    }
    return TextFileStatus::Read;
}

// The views point into the caller's text, which must outlive them unchanged. "a\r\n\nb" gives "a",
// "" and "b".
std::vector<QStringView> SplitLineViews(QStringView text)
{
    std::vector<QStringView> lines;
    const qsizetype size = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back(text.sliced(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty line.
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.push_back(text.sliced(start));
    return lines;
}

QStringList SplitLines(const QString& text)
{
    QStringList lines;
    for (QStringView line : SplitLineViews(text))
        lines.append(line.toString());
    return lines;
}
