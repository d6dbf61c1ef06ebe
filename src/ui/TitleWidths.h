#pragma once
// Width in pixels of the widest of many titles without shaping every one:
// each title is estimated from per-character advances (one table look-up
// per character), and only the titles estimated widest are measured
// exactly. 100,000 titles take milliseconds instead of most of a second.
// Titles are measured as shown, a very long one cut short.

#include <vector>

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringList>

class TTitleWidths {
public:
    // How many of the widest-looking titles are measured exactly; kerning
    // and shaping move a title by a pixel or two, not past this many others.
    static constexpr int kMeasured = 32;

    explicit TTitleWidths(const QFont& font);

    // 0 for no titles.
    int widest(const QStringList& titles) const;

private:
    qreal estimate(QStringView text) const;

    QFontMetrics FExact;
    QFontMetricsF FChars;
    mutable std::vector<float> FAdvance;  // per UTF-16 unit, < 0 until asked
};
