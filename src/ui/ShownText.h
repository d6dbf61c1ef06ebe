#pragma once
// Titles and names as the window shows them. A playlist line may be
// megabytes long, and measuring or drawing such a text holds the window for
// seconds; what is shown is cut to a length that lays out at once. What is
// stored is never cut.

#include <QString>
#include <QStringView>

// At most this many UTF-16 units of a text are shown, the mark of a cut
// included: far wider than the window, short enough to lay out in no time.
inline constexpr qsizetype kMaxShownLength = 512;

// The start of text that is shown: text itself when short enough, else its
// start cut at a character boundary (never inside a surrogate pair or
// before a combining mark), leaving room for the mark.
QStringView ShownPart(QStringView text);

// The text as shown: itself when short enough, else ShownPart and "…".
QString ShownText(const QString& text);
