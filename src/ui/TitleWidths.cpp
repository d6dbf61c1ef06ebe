/*
 * Finds the widest title in two passes: estimate sums cached advances for each title's shown part,
 * then widest measures exactly just those with the largest estimates. The cache fills as
 * characters turn up and is kept between calls.
 */
#include "ui/TitleWidths.h"

#include <algorithm>
#include <numeric>

#include "ui/ShownText.h"

TTitleWidths::TTitleWidths(const QFont& font) : FExact(font), FChars(font), FAdvance(65536, -1.0f) {}

qreal TTitleWidths::estimate(QStringView text) const
{
    qreal sum = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        // A surrogate pair is one character, measured whole and not cached, as the table has one
        // slot per single unit.
        if (c.isHighSurrogate() && i + 1 < size) {
            sum += FChars.horizontalAdvance(text.sliced(i, 2).toString());
            ++i;
            continue;
        }
        float& advance = FAdvance[c.unicode()];
        if (advance < 0)
            advance = float(FChars.horizontalAdvance(c));
        sum += advance;
    }
    return sum;
}

int TTitleWidths::widest(const QStringList& titles) const
{
    const auto count = size_t(titles.size());
    if (count == 0)
        return 0;
    std::vector<float> estimates(count);
    for (size_t i = 0; i < count; ++i)
        estimates[i] = float(estimate(ShownPart(titles[qsizetype(i)])));
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    const size_t measured = std::min(count, size_t(kMeasured));
    // Only a partial sort: with 1000 titles, the first 32 slots get the largest estimates, in no
    // set order. The early return for no titles keeps measured - 1 from wrapping.
    std::nth_element(order.begin(), order.begin() + qsizetype(measured - 1), order.end(),
                     [&](size_t a, size_t b) { return estimates[a] > estimates[b]; });
    int widest = 0;
    for (size_t k = 0; k < measured; ++k)
        widest = std::max(widest, FExact.horizontalAdvance(ShownText(titles[qsizetype(order[k])])));
    return widest;
}
