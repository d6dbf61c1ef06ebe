#include "ui/ShownText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

constexpr QChar kCutMark(0x2026);  // …
// Characters looked at on either side of the cut: far more than any
// cluster of marks a title holds, and the finder needs no more than these.
constexpr qsizetype kContextBefore = 64;
constexpr qsizetype kContextAfter = 16;

}  // namespace

QStringView ShownPart(QStringView text)
{
    if (text.size() <= kMaxShownLength)
        return text;
    const qsizetype cut = kMaxShownLength - 1;  // room for the mark
    // Only the text around the cut is handed to the boundary finder, so a
    // title of any length costs the same.
    const qsizetype from = cut - kContextBefore;
    const QString around = text.sliced(from, std::min(text.size(), cut + kContextAfter) - from).toString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, around);
    finder.setPosition(int(cut - from));
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    if (finder.position() > 0)
        return text.first(from + finder.position());
    // A run of marks longer than the context: still never half a pair.
    return text.first(text.at(cut - 1).isHighSurrogate() ? cut - 1 : cut);
}

QString ShownText(const QString& text)
{
    if (text.size() <= kMaxShownLength)
        return text;
    QString shown = ShownPart(text).toString();
    shown += kCutMark;
    return shown;
}
