/*
 * Decodes a binary library of fixed-size entries into one named curve each, with ten bands and a
 * preamp. The total size is checked before the loop, which is what lets the entries be sliced
 * without further bounds tests. One bad slider value refuses the whole file, including the entries
 * already read.
 */
#include "presets/WinampEqf.h"

#include <array>
#include <cstring>

#include "base/TextFile.h"

namespace {

// The 27 characters of the header text and four bytes that are skipped unchecked.
constexpr qsizetype kHeaderBytes = 31;
constexpr qsizetype kNameBytes = 257;
constexpr qsizetype kEntryBytes = kNameBytes + 11;
constexpr int kTop = 63;
constexpr double kRangeDb = 12;

// Winamp's sliders, bass to treble.
constexpr std::array<double, 10> kWinampBandsHz = {60, 170, 310, 600, 1000, 3000, 6000, 12000, 14000, 16000};

// The middle is 31.5, so 0 gives +12 and 63 gives -12, while 31 and 32 give about +0.19 and -0.19.
// No stored value is exactly 0 dB.
double winampDb(unsigned char value)
{
    return (kTop / 2.0 - value) * kRangeDb / (kTop / 2.0);
}

QString entryName(QByteArrayView field)
{
    // The name ends at its first NUL and what follows in the field is ignored; without a NUL all
    // 257 bytes are the name.
    const qsizetype end = field.indexOf('\0');
    QByteArrayView name = end < 0 ? field : field.first(end);
    // Written by a Windows program in its code page, which the file does
    // not name: read as the other texts of a Japanese desktop are.
    QString text = DecodeSentText(name.toByteArray());
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    return text.trimmed();
}

}  // namespace

bool LooksLikeWinampEqf(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView(kWinampEqfHeader));
}

EqFileRead ParseWinampEqf(QByteArrayView bytes)
{
    if (!LooksLikeWinampEqf(bytes))
        return EqFileRead::failed(EqFileFault::WrongKind);
    const qsizetype body = bytes.size() - kHeaderBytes;
    // The smallest file that passes is 31 + 268 = 299 bytes. One of 300 leaves a remainder of 1
    // and counts as cut.
    if (body <= 0 || body % kEntryBytes != 0)
        return EqFileRead::failed(EqFileFault::Cut);
    EqFileRead read;
    for (qsizetype at = kHeaderBytes; at < bytes.size(); at += kEntryBytes) {
        ImportedCurve curve;
        curve.name = entryName(bytes.sliced(at, kNameBytes));
        const QByteArrayView values = bytes.sliced(at + kNameBytes, 11);
        for (qsizetype n = 0; n < 11; ++n) {
            const auto value = static_cast<unsigned char>(values[n]);
            if (value > kTop)
                return EqFileRead::failed(EqFileFault::BadValue, QString::number(value));
            if (n < 10)
                curve.points.push_back({kWinampBandsHz[size_t(n)], winampDb(value)});
            else
                curve.preampDb = winampDb(value);
        }
        read.curves.push_back(std::move(curve));
    }
    return read;
}
