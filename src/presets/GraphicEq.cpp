/*
 * Turns the text of one GraphicEQ line, with any Preamp lines around it, into a single curve.
 * Recognition needs just one GraphicEQ line anywhere, while the parser accounts for every line and
 * fails at the first it can't use. Errors keep two cases apart: text of the wrong shape is
 * WrongKind, and a well-formed number out of range is BadValue.
 */
#include "presets/GraphicEq.h"

#include <cmath>
#include <string_view>

#include "presets/EqText.h"

namespace {

constexpr std::string_view kGraphicEq = "GraphicEQ:";
constexpr std::string_view kPreamp = "Preamp:";
// Well above hearing, and above any rate a file is played at.
constexpr double kMaxHz = 1e6;

std::string_view view(QByteArrayView bytes)
{
    return {bytes.data(), size_t(bytes.size())};
}

QString shown(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 40)));
}

bool sensibleDb(double db)
{
    return std::isfinite(db) && std::fabs(db) <= kMaxFileGainDb;
}

// "f g" with blanks around and between.
bool readPoint(std::string_view item, CurvePoint& point, bool& badValue)
{
    // "20 -6.1" splits at the first blank into 20 and -6.1. In "20 -6.1 3" the second part is
    // "-6.1 3", which is no number, so the item is refused.
    item = eqtext::trimmed(item);
    const size_t gap = item.find_first_of(" \t");
    if (gap == std::string_view::npos)
        return false;
    const std::optional<double> hz = eqtext::number(item.substr(0, gap));
    const std::optional<double> db = eqtext::number(eqtext::trimmed(item.substr(gap)));
    if (!hz || !db)
        return false;
    // The return value speaks for the shape alone. A point out of range still returns true and is
    // filled in, so the caller must look at badValue before using it.
    badValue = !std::isfinite(*hz) || *hz <= 0 || *hz > kMaxHz || !sensibleDb(*db);
    point = {*hz, *db};
    return true;
}

}  // namespace

bool LooksLikeGraphicEq(QByteArrayView bytes)
{
    eqtext::LineReader lines(view(bytes));
    for (std::string_view line; lines.next(line);)
        if (eqtext::startsWithWord(eqtext::trimmed(line), kGraphicEq))
            return true;
    return false;
}

EqFileRead ParseGraphicEq(QByteArrayView bytes)
{
    ImportedCurve curve;
    bool seen = false;
    eqtext::LineReader lines(view(bytes));
    for (std::string_view line; lines.next(line);) {
        const std::string_view text = eqtext::trimmed(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (eqtext::startsWithWord(text, kPreamp)) {
            std::string_view value = eqtext::trimmed(text.substr(kPreamp.size()));
            // Takes the last two characters as the unit, in either case: "-6.5 dB" leaves "-6.5".
            // A value shorter than two can't match "dB", so the subtraction in the next line never
            // goes below zero.
            if (eqtext::startsWithWord(value.size() >= 2 ? value.substr(value.size() - 2) : value, "dB"))
                value = eqtext::trimmed(value.substr(0, value.size() - 2));
            const std::optional<double> db = eqtext::number(value);
            if (!db)
                return EqFileRead::failed(EqFileFault::WrongKind, shown(text));
            // Several preamps add up, as they do where the lines come from.
            const double sum = curve.preampDb.value_or(0) + *db;
            // The line's own value is tested as well as the sum, so two excessive preamps can't
            // cancel out. Lines of -6.5 and +2 give -4.5.
            if (!sensibleDb(*db) || !sensibleDb(sum))
                return EqFileRead::failed(EqFileFault::BadValue, shown(text));
            curve.preampDb = sum;
            continue;
        }
        if (!eqtext::startsWithWord(text, kGraphicEq))
            return EqFileRead::failed(EqFileFault::WrongKind, shown(text));
        // A second curve would be heard after the first: not one of ours.
        if (seen)
            return EqFileRead::failed(EqFileFault::WrongKind, shown(text));
        seen = true;
        std::string_view rest = text.substr(kGraphicEq.size());
        while (!rest.empty()) {
            const size_t semicolon = rest.find(';');
            const std::string_view item = rest.substr(0, semicolon);
            // The last item has no semicolon after it. The rest must then be emptied explicitly,
            // since npos + 1 wraps to 0 and would read the same item forever.
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
            // A semicolon at the end of the line, or two in a row, leaves a blank item, which is
            // no error.
            if (eqtext::trimmed(item).empty())
                continue;
            CurvePoint point;
            bool badValue = false;
            if (!readPoint(item, point, badValue))
                return EqFileRead::failed(EqFileFault::WrongKind, shown(eqtext::trimmed(item)));
            if (badValue)
                return EqFileRead::failed(EqFileFault::BadValue, shown(eqtext::trimmed(item)));
            // Points stay in the order of the file; nothing here sorts them or merges equal
            // frequencies.
            curve.points.push_back(point);
        }
    }
    // Without a GraphicEQ line, even a file with a Preamp is the wrong kind; with the line but no
    // points it is Empty.
    if (!seen)
        return EqFileRead::failed(EqFileFault::WrongKind);
    if (curve.points.empty())
        return EqFileRead::failed(EqFileFault::Empty);
    EqFileRead read;
    read.curves.push_back(std::move(curve));
    return read;
}
