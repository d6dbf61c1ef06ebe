// Titles as the window shows them: short ones whole, long ones cut at a
// character boundary with a mark, never inside a surrogate pair.

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ui/ShownText.h"

namespace {

const QString kMark(QChar(0x2026));
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x8E\xB5");  // a surrogate pair
const QString kAccent = QString::fromUtf8("e\xCC\x81");        // e and a combining mark
const QString kKana = QString::fromUtf8("\xE3\x82\xBD");

struct CutCase {
    const char* name;
    QString text;
    QString shown;
    friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

QString repeated(const QString& piece, qsizetype length)
{
    QString out;
    while (out.size() < length)
        out += piece;
    return out.left(length);
}

class ShownTextCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ShownTextCut, GivesTheShownText)
{
    const QString shown = ShownText(GetParam().text);
    EXPECT_EQ(shown, GetParam().shown);
    EXPECT_LE(shown.size(), kMaxShownLength);
    EXPECT_TRUE(GetParam().text.startsWith(ShownPart(GetParam().text)));
}

// The mark takes the last place: kMaxShownLength - 1 units of the text fit.
const qsizetype kKept = kMaxShownLength - 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownTextCut,
    ::testing::Values(
        CutCase{"Empty", QString(), QString()}, CutCase{"Short", QStringLiteral("Song"), QStringLiteral("Song")},
        CutCase{"ExactlyTheLimit", repeated(kKana, kMaxShownLength), repeated(kKana, kMaxShownLength)},
        CutCase{"OneOver", repeated(QStringLiteral("a"), kMaxShownLength + 1),
                repeated(QStringLiteral("a"), kKept) + kMark},
        CutCase{"PairAcrossTheCut", repeated(QStringLiteral("a"), kKept - 1) + kEmoji + QStringLiteral("tail"),
                repeated(QStringLiteral("a"), kKept - 1) + kMark},
        CutCase{"PairBeforeTheCut", repeated(QStringLiteral("a"), kKept - 2) + kEmoji + QStringLiteral("tail"),
                repeated(QStringLiteral("a"), kKept - 2) + kEmoji + kMark},
        CutCase{"OnlyPairs", repeated(kEmoji, kMaxShownLength * 4), repeated(kEmoji, kKept - 1) + kMark},
        CutCase{"MarkAfterTheCut", repeated(QStringLiteral("a"), kKept - 1) + kAccent + QStringLiteral("tail"),
                repeated(QStringLiteral("a"), kKept - 1) + kMark},
        CutCase{"Megabytes", repeated(QStringLiteral("x"), 4'000'000), repeated(QStringLiteral("x"), kKept) + kMark}));

// The shown part of a long text shares its characters: nothing is copied.
TEST(ShownPart, IsAViewOfTheTextItself)
{
    const QString text = repeated(QStringLiteral("b"), 100'000);
    const QStringView part = ShownPart(text);
    EXPECT_EQ(part.data(), text.constData());
    EXPECT_EQ(part.size(), kKept);
}

}  // namespace
