// The position strip under a real hand, with a real track playing: a press
// seeks at once as it always did; with drags chosen, a drag shows where it
// would land while the track plays on, and its release seeks there.

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "ui/TrackPosImage.h"

namespace {

const QRgb kBar = qRgb(76, 212, 212);
constexpr int kLength = 20000;  // ms

// Where a click at x seeks on the 157-pixel strip.
int targetOf(int x)
{
    return int(double(x) / 157.0 * kLength);
}

class StripDrag : public FormTest {
protected:
    TForm1& playing(bool dragChosen)
    {
        TForm1& f = shown();
        if (dragChosen)
            f.pmStripDrag->trigger();
        EXPECT_EQ(f.Options().stripDrag, dragChosen);
        f.player().AddFiles({track("long.wav", kLength / 1000.0)});
        EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
        EXPECT_EQ(f.player().GetLength(), kLength);
        return f;
    }
    int position() { return form->player().GetPosition(); }
    QString label() { return form->lblTime->text(); }
    bool filled(int x) { return form->ImageTrackPos->image().pixel(x, 11) == kBar; }
    QPoint at(int x) const { return {x, 6}; }
};

TEST_F(StripDrag, DragShowsItsTargetAndSeeksWhereReleased)
{
    TForm1& f = playing(true);
    QTest::mousePress(f.ImageTrackPos, Qt::LeftButton, {}, at(20));
    const int pressed = targetOf(20);
    EXPECT_NEAR(position(), pressed, 1) << "the press seeks at once, as a click does";
    render(200);

    for (int x : {40, 70, 100}) {
        QTest::mouseMove(f.ImageTrackPos, at(x));
        EXPECT_EQ(label(), "00:" + QString::number(targetOf(x) / 1000).rightJustified(2, '0') + "/00:20");
    }
    EXPECT_TRUE(filled(90));
    EXPECT_FALSE(filled(110));
    EXPECT_NEAR(position(), pressed + 200, 15) << "a drag must not seek";

    // The track plays on under the drag, and the ticks keep the preview.
    render(300);
    f.Timer_StatTimer();
    EXPECT_EQ(label(), "00:12/00:20");
    EXPECT_TRUE(filled(90));
    EXPECT_NEAR(position(), pressed + 500, 15);

    QTest::mouseRelease(f.ImageTrackPos, Qt::LeftButton, {}, at(120));
    EXPECT_NEAR(position(), targetOf(120), 1);
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    EXPECT_EQ(label(), "00:15/00:20");
    render(100);
    f.Timer_StatTimer();
    EXPECT_EQ(label(), "00:15/00:20");
    EXPECT_FALSE(filled(125));
}

// A click with the hand's usual wobble, with and without drags chosen: the
// press seeks and the release adds nothing, so the track plays on from there.
struct ClickCase {
    const char* name;
    bool dragChosen;
    int wobbles;  // how many times just under a drag's distance the hand moves sideways
    int dx;       // and how many pixels more
    int dy;
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class StripClick : public StripDrag, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(StripClick, SeeksOnceAtThePress)
{
    const ClickCase& c = GetParam();
    TForm1& f = playing(c.dragChosen);
    QTest::mousePress(f.ImageTrackPos, Qt::LeftButton, {}, at(78));
    EXPECT_NEAR(position(), targetOf(78), 1);
    render(300);
    const QPoint to = at(78) + QPoint(c.wobbles * (QApplication::startDragDistance() - 1) + c.dx, c.dy);
    if (to != at(78))
        QTest::mouseMove(f.ImageTrackPos, to);
    f.Timer_StatTimer();
    const QString shown = label();
    QTest::mouseRelease(f.ImageTrackPos, Qt::LeftButton, {}, to);
    EXPECT_NEAR(position(), targetOf(78) + 300, 15) << "the release must not seek again";
    f.Timer_StatTimer();
    EXPECT_EQ(shown, label());
    EXPECT_EQ(label(), "00:10/00:20");
}

INSTANTIATE_TEST_SUITE_P(Clicks, StripClick,
                         ::testing::Values(ClickCase{"still", true, 0, 0, 0}, ClickCase{"wobble right", true, 1, 0, 0},
                                           ClickCase{"wobble left", true, -1, 0, 0},
                                           ClickCase{"up and down", true, 0, 0, -6},
                                           ClickCase{"drags not chosen: still", false, 0, 0, 0},
                                           ClickCase{"drags not chosen: a long drag", false, 0, 62, 0}));

TEST_F(StripDrag, EveryButtonStillSeeksOnItsPress)
{
    TForm1& f = playing(true);
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mousePress(f.ImageTrackPos, button, {}, at(40));
        EXPECT_NEAR(position(), targetOf(40), 1);
        QTest::mouseMove(f.ImageTrackPos, at(100));
        QTest::mouseRelease(f.ImageTrackPos, button, {}, at(100));
        EXPECT_NEAR(position(), targetOf(100), 1) << "a drag with any button seeks where it is released";
    }
}

// Past either end a drag lands where a click on the strip's first or last
// pixel does: the track is never ended by a drag.
TEST_F(StripDrag, DragBeyondTheStripLandsOnItsEdges)
{
    TForm1& f = playing(true);
    QTest::mousePress(f.ImageTrackPos, Qt::LeftButton, {}, at(150));
    QTest::mouseMove(f.ImageTrackPos, at(400));
    EXPECT_EQ(label(), "00:19/00:20");
    QTest::mouseRelease(f.ImageTrackPos, Qt::LeftButton, {}, at(400));
    EXPECT_NEAR(position(), targetOf(156), 1);
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);

    QTest::mousePress(f.ImageTrackPos, Qt::LeftButton, {}, at(10));
    QTest::mouseMove(f.ImageTrackPos, at(-300));
    QTest::mouseRelease(f.ImageTrackPos, Qt::LeftButton, {}, at(-300));
    EXPECT_NEAR(position(), 0, 1);
}

// A drag whose release never came (the grab was taken away) seeks nothing
// when the pointer next moves without the button, and shows the track again.
TEST_F(StripDrag, DragWithoutItsButtonIsGivenUp)
{
    TForm1& f = playing(true);
    QTest::mousePress(f.ImageTrackPos, Qt::LeftButton, {}, at(20));
    QTest::mouseMove(f.ImageTrackPos, at(100));
    ASSERT_TRUE(f.ImageTrackPos->dragging());
    render(200);
    QMouseEvent loose(QEvent::MouseMove, QPointF(at(110)), f.ImageTrackPos->mapToGlobal(QPointF(at(110))), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(f.ImageTrackPos, &loose);
    EXPECT_FALSE(f.ImageTrackPos->dragging());
    EXPECT_EQ(label(), "00:02/00:20");
    QTest::mouseRelease(f.ImageTrackPos, Qt::LeftButton, {}, at(110));
    EXPECT_NEAR(position(), targetOf(20) + 200, 15);

    // Given up the same way when the choice is taken back mid-drag.
    QTest::mousePress(f.ImageTrackPos, Qt::LeftButton, {}, at(20));
    QTest::mouseMove(f.ImageTrackPos, at(100));
    f.pmStripDrag->trigger();
    EXPECT_FALSE(f.ImageTrackPos->dragging());
    QTest::mouseRelease(f.ImageTrackPos, Qt::LeftButton, {}, at(110));
    EXPECT_NEAR(position(), targetOf(20), 1);
}

TEST_F(StripDrag, ChoiceComesBackAtTheNextStart)
{
    TForm1& f = shown();
    EXPECT_FALSE(f.ImageTrackPos->dragTaken());
    f.pmStripDrag->trigger();
    EXPECT_TRUE(f.ImageTrackPos->dragTaken());
    closeWindow();
    TForm1& again = shown();
    EXPECT_TRUE(again.pmStripDrag->isChecked());
    EXPECT_TRUE(again.ImageTrackPos->dragTaken());
}

}  // namespace
