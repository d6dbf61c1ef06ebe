// Where the compositor places windows, a left drag on the window's bare
// background hands the move to it; a press on any control stays that
// control's, and a click or another button moves nothing. The real window,
// offscreen: the compositor's part is stood in for by a count.

#include <QFrame>
#include <QListView>
#include <QSlider>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "ui/Knob.h"
#include "ui/WindowMove.h"

namespace {

// The first point of the widget no child covers; (-1, -1) when none.
QPoint barePoint(const QWidget* widget)
{
    for (int y = 1; y < widget->height() - 1; ++y) {
        for (int x = 1; x < widget->width() - 1; ++x) {
            if (!widget->childAt(x, y))
                return {x, y};
        }
    }
    return {-1, -1};
}

struct PressCase {
    const char* name;
    const char* widget;  // object name; "" for the window itself
    bool bare;           // at a point no child covers, else the middle
    bool moves;
};

void PrintTo(const PressCase& c, std::ostream* os)
{
    *os << c.name;
}

class WindowMove : public FormTest, public ::testing::WithParamInterface<PressCase> {
protected:
    int moves = 0;
};

TEST_P(WindowMove, DragOnTheBackgroundOnly)
{
    const PressCase& c = GetParam();
    TForm1& f = shown();
    TWindowMove move(&f, [this](QWindow* window) {
        EXPECT_NE(window, nullptr);
        ++moves;
        return true;
    });
    QWidget* target = *c.widget ? f.findChild<QWidget*>(QLatin1String(c.widget)) : &f;
    ASSERT_NE(target, nullptr) << c.widget;
    ASSERT_TRUE(target->isVisible()) << c.widget;
    const QPoint at = c.bare ? barePoint(target) : target->rect().center();
    ASSERT_GE(at.x(), 0) << c.widget << " has no bare point";
    QWidget* under = f.childAt(target->mapTo(&f, at));
    EXPECT_EQ(move.IsBackground(under ? under : &f), c.moves);

    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseMove(target, at + QPoint(1, 0));  // within the drag distance: still a click
    EXPECT_EQ(moves, 0);
    QTest::mouseMove(target, at + QPoint(20, 0));
    QTest::mouseMove(target, at + QPoint(30, 0));  // handed over once
    QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(30, 0));
    EXPECT_EQ(moves, c.moves ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Places, WindowMove,
    ::testing::Values(PressCase{"TimePanel", "pnlTime", true, true}, PressCase{"SoundPanel", "pnlVolEq", true, true},
                      PressCase{"ListColumn", "pnlListL", true, true},
                      PressCase{"PlayButton", "btnPlay", false, false}, PressCase{"Knob", "KnobVol", false, false},
                      PressCase{"Slider", "TrackBar3", false, false}, PressCase{"List", "ListBox", false, false},
                      PressCase{"TimeLabel", "lblTime", false, false}, PressCase{"UrlPanel", "pnlUrl", false, false},
                      PressCase{"Strip", "ImageTrackPos", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormTest, RightDragOrAClickMovesNothing)
{
    TForm1& f = shown();
    int moves = 0;
    TWindowMove move(&f, [&moves](QWindow*) { return ++moves, true; });
    const QPoint at = barePoint(f.pnlVolEq);
    QTest::mousePress(f.pnlVolEq, Qt::RightButton, {}, at);
    QTest::mouseMove(f.pnlVolEq, at + QPoint(30, 0));
    QTest::mouseRelease(f.pnlVolEq, Qt::RightButton, {}, at + QPoint(30, 0));
    QTest::mouseClick(f.pnlVolEq, Qt::LeftButton, {}, at);
    QTest::mouseMove(f.pnlVolEq, at + QPoint(30, 0));  // no button held
    EXPECT_EQ(moves, 0);
    EXPECT_FALSE(CompositorPlacesWindows()) << "offscreen places its windows itself";
}

}  // namespace
