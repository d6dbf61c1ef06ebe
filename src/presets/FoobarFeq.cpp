/*
 * Reads a file of bare gains, one to a line, and pairs each by its position with a fixed band
 * frequency. Recognition asks only that the lines be numbers; the parser then checks range and
 * count, so a file with 17 lines is recognised first and gets a precise error afterwards. The
 * first bad line ends the parse, and no partial curve is returned.
 */
#include "presets/FoobarFeq.h"

#include <array>
#include <cmath>
#include <string_view>

#include <QCoreApplication>

#include "presets/EqText.h"

namespace {

constexpr std::array<double, kFeqBandCount> kFeqBandsHz = {55,   77,   110,  156,  220,  311,  440,   622,   880,
                                                           1200, 1800, 2500, 3500, 5000, 7000, 10000, 14000, 20000};

std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), size_t(bytes.size())};
}

QString shown(std::string_view text)
{
    // The cut is at 40 bytes, not characters, which keeps a long line from filling the error
    // message.
    return QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)));
}

}  // namespace

bool LooksLikeFoobarFeq(QByteArrayView bytes)
{
    bool any = false;
    eqtext::LineReader lines(view(bytes));
    for (std::string_view line; lines.next(line);) {
        const std::string_view text = eqtext::trimmed(line);
        if (text.empty())
            continue;
        // This asks whether there is a number, not whether it is nonzero: "0" counts. So does
        // "nan", which the parser then reports as a bad value.
        if (!eqtext::number(text))
            return false;
        any = true;
    }
    return any;
}

EqFileRead ParseFoobarFeq(QByteArrayView bytes)
{
    ImportedCurve curve;
    int count = 0;
    eqtext::LineReader lines(view(bytes));
    for (std::string_view line; lines.next(line);) {
        const std::string_view text = eqtext::trimmed(line);
        if (text.empty())
            continue;
        const std::optional<double> db = eqtext::number(text);
        if (!db)
            return EqFileRead::failed(EqFileFault::WrongKind, shown(text));
        // The finite test is needed as well: a comparison with NaN is false, so NaN would slip
        // past the limit alone.
        if (!std::isfinite(*db) || std::fabs(*db) > kMaxFileGainDb)
            return EqFileRead::failed(EqFileFault::BadValue, shown(text));
        // One too many says enough: a million lines more are not walked.
        if (++count > kFeqBandCount)
            break;
        // The count is 1 to 18 here, so the index stays within 0 to 17: the first gain goes to 55
        // Hz, the eighteenth to 20000 Hz.
        curve.points.push_back({kFeqBandsHz[size_t(count - 1)], *db});
    }
    if (count == 0)
        return EqFileRead::failed(EqFileFault::Empty);
    // The loop stops at 19, so that count stands for any larger number of lines and is worded as
    // "more than 18"; a smaller count such as 17 is exact.
    if (count != kFeqBandCount) {
        const QString lineCount = count > kFeqBandCount
                                      ? QCoreApplication::translate("EqFile", "%1 行より多い").arg(kFeqBandCount)
                                      : QCoreApplication::translate("EqFile", "%1 行").arg(count);
        return EqFileRead::failed(
            EqFileFault::WrongKind,
            QCoreApplication::translate("EqFile", "%1 バンドのはずが %2").arg(kFeqBandCount).arg(lineCount));
    }
    EqFileRead read;
    read.curves.push_back(std::move(curve));
    return read;
}
