// The search progress dialog: its sizes for each picture and button choice,
// counting against the ceiling, Cancel, and its line of text.

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "search/SearchAnimation.h"
#include "search/Sinkouwide.h"

namespace {

// Drives the progress dialog through ShowProgress, UpdateProgress and CloseProgress, then checks
// its widgets and its drawn pixels. At the ceiling or after Cancel an update returns false and
// releases the dialog, but the window can still be found until events are handled. Tests therefore
// look it up afresh through dialog() and decide themselves when events run. TearDown closes what
// is left and handles pending events, so the next test starts without a dialog. The animation is
// also tested alone, stepped by hand.
class ProgressTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        CloseProgress();
        QApplication::processEvents();
    }
    // Gives null once the window is gone, so tests assert on it before using it where that is in
    // doubt.
    static TDlgSinkouwide* dialog() { return TDlgSinkouwide::FindWindow(); }

    // The text strip at the top as drawn.
    static QImage strip()
    {
        return dialog()->grab(QRect(0, 0, TDlgSinkouwide::kDesignWidth, TDlgSinkouwide::kLineHeight)).toImage();
    }
    // True when no pixel from column x on differs from the strip's face.
    static bool blankFrom(const QImage& image, int x)
    {
        // Compares with the palette's window colour, so a strip filled with another background
        // fails even without text. An x at or past the image width gives true, as no pixel is
        // looked at.
        const QRgb face = dialog()->palette().color(QPalette::Window).rgb();
        for (int y = 0; y < image.height(); ++y)
            for (int c = x; c < image.width(); ++c)
                if (image.pixel(c, y) != face)
                    return false;
        return true;
    }
};

struct LayoutCase {
    bool cancelEnabled;
    // The value passed to ShowProgress; kind is the picture expected from it. 130 gives 2 and 136
    // gives 8, each 128 less, while 9 and 200 give 0, no picture.
    int animation;
    int kind;
    // A picture adds 60 pixels and a usable Cancel button adds 30: 45 with neither, 75 with the
    // button, 105 with the picture and 135 with both.
    int height;
    int barTop;
    // Without Cancel this equals the height, for example 45 and 45, so the button lies just below
    // the visible area.
    int buttonTop;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << (c.cancelEnabled ? "with" : "without") << " cancel, animation " << c.animation;
}

class ProgressLayout : public ProgressTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ProgressLayout, SizesAndPicture)
{
    const LayoutCase& c = GetParam();
    ASSERT_TRUE(ShowProgress(c.cancelEnabled, QStringLiteral("ファイル検索中"), 0, 999999, uint8_t(c.animation)));
    TDlgSinkouwide* d = dialog();
    // Stops the test here, since the lines below use the pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->size(), QSize(412, c.height));
    EXPECT_EQ(d->windowTitle(), QStringLiteral("ファイル検索中"));
    EXPECT_EQ(d->pbSinkou->geometry(), QRect(8, c.barTop, 394, 17));
    EXPECT_EQ(d->btnToriyame->geometry(), QRect(120, c.buttonTop, 180, 25));
    EXPECT_EQ(d->btnToriyame->isEnabled(), c.cancelEnabled);
    EXPECT_EQ(d->btnToriyame->y() < d->height(), c.cancelEnabled) << "the button shows only when enabled";
    EXPECT_EQ(d->anmSinkou->Kind(), c.kind);
    // Kind 0 means the animation neither plays nor shows.
    EXPECT_EQ(d->anmSinkou->Playing(), c.kind != 0);
    EXPECT_EQ(d->anmSinkou->isVisible(), c.kind != 0);
    EXPECT_EQ(d->pbSinkou->minimum(), 0);
    EXPECT_EQ(d->pbSinkou->maximum(), 999999);
    EXPECT_EQ(d->pbSinkou->value(), 0);
}

INSTANTIATE_TEST_SUITE_P(Choices, ProgressLayout,
                         ::testing::Values(LayoutCase{true, 2, 2, 135, 81, 105}, LayoutCase{true, 0, 0, 75, 21, 45},
                                           LayoutCase{false, 0, 0, 45, 21, 45}, LayoutCase{false, 2, 2, 105, 81, 105},
                                           LayoutCase{true, 9, 0, 75, 21, 45}, LayoutCase{true, 200, 0, 75, 21, 45},
                                           LayoutCase{true, 130, 2, 135, 81, 105}, LayoutCase{true, 1, 1, 135, 81, 105},
                                           LayoutCase{true, 8, 8, 135, 81, 105},
                                           LayoutCase{true, 136, 8, 135, 81, 105}));

TEST_F(ProgressTest, CountsUpToTheCeilingThenGoes)
{
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 0, 3, 2));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(UpdateProgress(true, QStringLiteral("/music/%1.mp3").arg(i))) << "entry " << i;
        EXPECT_EQ(dialog()->pbSinkou->value(), i);
    }
    // The bar already stands at the ceiling of 3, so a fourth step is refused and releases the
    // dialog.
    EXPECT_FALSE(UpdateProgress(true, QStringLiteral("/music/4.mp3")));
    ASSERT_NE(dialog(), nullptr) << "released, not yet destroyed";
    EXPECT_FALSE(dialog()->anmSinkou->Playing());
    QApplication::processEvents();
    EXPECT_EQ(dialog(), nullptr);
    // With no dialog there is nothing to count or cancel, so the answer is true and a search would
    // carry on.
    EXPECT_TRUE(UpdateProgress(true, QStringLiteral("/music/5.mp3")));
    CloseProgress();  // harmless now
}

TEST_F(ProgressTest, CancelStopsAtTheNextUpdateAndLaterUpdatesGoOn)
{
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 0, 999999, 2));
    EXPECT_TRUE(UpdateProgress(true, QStringLiteral("a")));
    QTest::mouseClick(dialog()->btnToriyame, Qt::LeftButton);
    ASSERT_NE(dialog(), nullptr) << "a click alone changes nothing";
    // The click is only remembered; this update is the first to report it.
    EXPECT_FALSE(UpdateProgress(true, QStringLiteral("b")));
    // A further search without a new dialog is neither shown nor cancelled.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(UpdateProgress(true, QStringLiteral("c")));
    // The test handles no events itself after the cancel, so the dialog must have gone by the end
    // of these updates.
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ProgressTest, SecondShowIsRefusedAndChangesNothing)
{
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("first"), 0, 10, 2));
    UpdateProgress(true, QStringLiteral("a"));
    UpdateProgress(true, QStringLiteral("b"));
    // Every argument but the start position differs from the first call, so a setting that slipped
    // through would show in the title, button or ceiling. The count going on from 2 to 3 shows
    // that the position was not reset either.
    EXPECT_FALSE(ShowProgress(false, QStringLiteral("second"), 0, 999, 0));
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("first"));
    EXPECT_TRUE(dialog()->btnToriyame->isEnabled());
    UpdateProgress(true, QStringLiteral("c"));
    EXPECT_EQ(dialog()->pbSinkou->value(), 3);
    EXPECT_EQ(dialog()->pbSinkou->maximum(), 10);
}

TEST_F(ProgressTest, ReleasedDialogStillCountsAsShownUntilItGoes)
{
    // With a ceiling of 0 the first counted update already goes too far, which releases the dialog
    // in one step.
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 0, 0, 0));
    EXPECT_FALSE(UpdateProgress(true, QStringLiteral("a")));
    // The released window still exists at this point, so a new one is refused until events have
    // been handled.
    EXPECT_FALSE(ShowProgress(true, QStringLiteral("y"), 0, 10, 0));
    QApplication::processEvents();
    EXPECT_TRUE(ShowProgress(true, QStringLiteral("y"), 0, 10, 0));
}

TEST_F(ProgressTest, CloseAfterReleaseLeavesANewDialogAlone)
{
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 0, 0, 0));
    EXPECT_FALSE(UpdateProgress(true, QStringLiteral("a")));
    // Destroys the dialog at once, while its release is still waiting.
    CloseProgress();  // before the release is handled
    EXPECT_EQ(dialog(), nullptr);
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("new"), 0, 10, 0));
    // Gives a leftover release the chance to run; it must not reach the new dialog.
    QApplication::processEvents();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("new"));
}

TEST_F(ProgressTest, WithoutDialogUpdatesGoOnAndCloseDoesNothing)
{
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(UpdateProgress(true, QStringLiteral("a")));
    EXPECT_TRUE(UpdateProgress(false, QStringLiteral("a")));
    CloseProgress();
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ProgressTest, UpdateWithoutStepRedrawsTheLineOnly)
{
    // Starting at 5 rather than 0 tells an unchanged bar from one that was reset.
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 5, 100, 2));
    EXPECT_EQ(dialog()->pbSinkou->value(), 5);
    EXPECT_TRUE(UpdateProgress(false, QStringLiteral("/music/only shown.mp3")));
    EXPECT_EQ(dialog()->pbSinkou->value(), 5);
    EXPECT_EQ(dialog()->Line(), QStringLiteral("/music/only shown.mp3"));
    EXPECT_FALSE(blankFrom(strip(), 0));
}

TEST_F(ProgressTest, ShorterLineLeavesNoTraceOfTheLongerOne)
{
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 0, 100, 2));
    UpdateProgress(true, QStringLiteral("/a/very/long/path/of/a/folder/holding/many/songs/and/one/more/track.mp3"));
    const QImage longer = strip();
    UpdateProgress(true, QStringLiteral("/b.mp3"));
    const QImage shorter = strip();
    // Columns from here on lie to the right of the short text.
    const int shortWidth = dialog()->fontMetrics().horizontalAdvance(QStringLiteral("/b.mp3")) + 2;
    // Proves that the long text did reach these columns; otherwise the next check would pass
    // without any erasing.
    EXPECT_FALSE(blankFrom(longer, shortWidth));
    EXPECT_TRUE(blankFrom(shorter, shortWidth));
    // Rules out a strip that is blank because the short text was never drawn.
    EXPECT_FALSE(blankFrom(shorter, 0));
}

TEST_F(ProgressTest, LineIsDrawnOnTheDialogsFace)
{
    ASSERT_TRUE(ShowProgress(true, QStringLiteral("x"), 0, 100, 2));
    // An empty line leaves just the background, so every pixel must have the dialog's own colour.
    UpdateProgress(true, QString());
    EXPECT_TRUE(blankFrom(strip(), 0));
}

class AnimationKind : public ::testing::TestWithParam<int> {};

TEST_P(AnimationKind, LoopsThroughDifferentFrames)
{
    TSearchAnimation animation;
    animation.SetKind(GetParam());
    animation.Play();
    EXPECT_TRUE(animation.Playing());
    const QImage first = animation.grab().toImage();
    EXPECT_EQ(first.size(), QSize(TSearchAnimation::kClipWidth, TSearchAnimation::kClipHeight));
    // The two loops split at the same quotient, so together they make exactly kFrameCount steps
    // even when the count does not divide by 4.
    for (int i = 0; i < TSearchAnimation::kFrameCount / 4; ++i)
        animation.StepFrame();
    EXPECT_NE(animation.grab().toImage(), first) << "the picture moves";
    for (int i = TSearchAnimation::kFrameCount / 4; i < TSearchAnimation::kFrameCount; ++i)
        animation.StepFrame();
    EXPECT_EQ(animation.Frame(), 0);
    EXPECT_EQ(animation.grab().toImage(), first) << "and comes back to its start";
    animation.Stop();
    EXPECT_FALSE(animation.Playing());
}

// The upper end is not included, so this runs kinds 1 to 8.
INSTANTIATE_TEST_SUITE_P(Kinds, AnimationKind, ::testing::Range(1, 9));

}  // namespace
