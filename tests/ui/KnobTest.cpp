/*
 * Drives a real knob widget with synthetic mouse, key and wheel events and checks the value it
 * settles on and the callbacks it runs. The fixture places the knob in a shown parent window and
 * records its change, press and release reports; the parent records the keys the knob lets
 * through. Tests usually set the range and start value, clear the recorded changes, then act, so
 * that only the action under test is compared. Comparing the whole list of changes catches a
 * missing or doubled OnChange as well as a wrong value.
 */
#include "ui/Knob.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "QtPrinters.h"

namespace {

// Counts the keys that reach it, i.e. those the knob passed on.
class KeyCounter : public QWidget {
public:
    std::vector<int> keys;

protected:
    // The base handler is not called and the event stays accepted, so a key that arrives here is
    // recorded once and goes no further up.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// One press or release as the knob reported it, with x and y relative to the knob's own corner,
// not the window's.
struct MouseReport {
    Qt::MouseButton button;
    int x;
    int y;
};

// A 44-pixel knob (centre 22,22) in a shown window, recording what it reports.
class KnobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<KeyCounter>();
        window->resize(100, 100);
        knob = new TKnob(window.get());  // owned by the window
        knob->setGeometry(10, 10, 44, 44);
        knob->SetMin(0);
        knob->SetMax(100);
        knob->SetPosition(50);
        // The callbacks are set after the range and the start value, so the calls above leave no
        // entries in changes. The list stores the position read back from the sender, which shows
        // that the value is already updated when OnChange runs.
        knob->OnChange = [this](TKnob* sender) {
            ASSERT_EQ(sender, knob);
            changes.push_back(sender->Position());
        };
        knob->OnMouseDown = [this](TKnob*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            downs.push_back({b, x, y});
        };
        knob->OnMouseUp = [this](TKnob*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
            ups.push_back({b, x, y});
        };
        window->show();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test sends events to
        // a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Key tests call this first: the knob takes keys through keyboard focus, and a widget has that
    // only while its window is active.
    void focusKnob()
    {
        window->activateWindow();
        knob->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(knob->hasFocus());
    }

    std::unique_ptr<KeyCounter> window;
    // Not owning: the window deletes its child, so this pointer is valid only as long as window
    // is.
    TKnob* knob = nullptr;
    std::vector<int> changes;
    std::vector<MouseReport> downs;
    std::vector<MouseReport> ups;
};

// Pointer places on the 44-pixel knob.
const QPoint kLowerLeft(15, 34);   // -149.7 degrees: the Min end of the sweep
const QPoint kLeft(4, 22);         // -90 degrees
const QPoint kTop(22, 4);          // straight up: the middle
const QPoint kRight(40, 22);       // +90 degrees
const QPoint kLowerRight(29, 34);  // +149.7 degrees: the Max end
const QPoint kGapLeft(20, 40);     // in the bottom gap, nearer the Min end
const QPoint kGapRight(24, 40);    // in the bottom gap, nearer the Max end

// A range, the value asked for, and the position the knob should then hold.
struct SetCase {
    int min;
    int max;
    int value;
    int expected;
};

// GoogleTest finds this overload by the argument's type and uses it to describe the parameter
// instead of dumping its bytes.
void PrintTo(const SetCase& c, std::ostream* os)
{
    *os << c.value << " in " << c.min << ".." << c.max;
}

class KnobSetPosition : public KnobTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(KnobSetPosition, HoldsValueInRangeAndRunsOnChangeOnce)
{
    const SetCase c = GetParam();
    // The range goes first because SetPosition limits the value to the range in force at that
    // moment. Setting the range may itself move the position, so the list is cleared only
    // afterwards.
    knob->SetMin(c.min);
    knob->SetMax(c.max);
    changes.clear();
    knob->SetPosition(c.value);
    EXPECT_EQ(knob->Position(), c.expected);
    EXPECT_EQ(changes, std::vector<int>{c.expected}) << "OnChange must run once, after the update";
}

// With -100..100, a request for -101 is held at -100. With 7..7 there is one possible value, so 3
// becomes 7.
INSTANTIATE_TEST_SUITE_P(Values, KnobSetPosition,
                         ::testing::Values(SetCase{0, 100, 70, 70}, SetCase{0, 100, 150, 100}, SetCase{0, 100, -5, 0},
                                           SetCase{-100, 100, -101, -100}, SetCase{-100, 100, 100, 100},
                                           SetCase{0, 100, 50, 50},  // unchanged value still runs OnChange
                                           SetCase{7, 7, 3, 7}, SetCase{10, 5, 200, 200},  // Max below Min: no clamping
                                           SetCase{INT_MIN, INT_MAX, INT_MIN, INT_MIN}));

TEST_F(KnobTest, EverySettingRunsOnChangeEvenWhenNothingChanges)
{
    changes.clear();
    knob->SetPosition(50);
    knob->SetPosition(50);
    knob->SetPosition(500);
    knob->SetPosition(500);
    EXPECT_EQ(changes, (std::vector<int>{50, 50, 100, 100}));
}

// The position starts at 50, so lowering Max to 30 has to pull it down to 30. Only the range was
// set, so this move is silent, unlike SetPosition, which reports even an unchanged value.
TEST_F(KnobTest, NarrowingTheRangeKeepsThePositionInsideWithoutOnChange)
{
    changes.clear();
    knob->SetMax(30);
    EXPECT_EQ(knob->Position(), 30);
    knob->SetMin(40);  // Max now below Min: left alone
    EXPECT_EQ(knob->Position(), 30);
    EXPECT_TRUE(changes.empty());
}

TEST_F(KnobTest, DefaultsOfTheStoredProperties)
{
    // A separate knob is needed, since the fixture's own has already had its range and position
    // set.
    TKnob fresh;
    EXPECT_EQ(fresh.Min(), 0);
    EXPECT_EQ(fresh.Max(), 100);
    EXPECT_EQ(fresh.Position(), 0);
    EXPECT_EQ(fresh.PageSize(), 10);
    EXPECT_FALSE(fresh.SpringLoaded());
    EXPECT_EQ(fresh.PositionLabel(), nullptr);
    EXPECT_EQ(fresh.focusPolicy(), Qt::StrongFocus);
}

struct PressCase {
    const char* where;
    QPoint point;
    int min;
    int max;
    int expected;
};

void PrintTo(const PressCase& c, std::ostream* os)
{
    *os << c.where;
}

class KnobLeftPress : public KnobTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(KnobLeftPress, TurnsToThePointerAtOnce)
{
    const PressCase c = GetParam();
    knob->SetMin(c.min);
    knob->SetMax(c.max);
    // The start value lies inside the range of the case and differs from its expected value, so a
    // press that did nothing would fail.
    knob->SetPosition(c.min == 0 ? 37 : 13);  // somewhere no case expects
    changes.clear();
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, c.point);
    EXPECT_EQ(knob->Position(), c.expected) << "pressed " << c.where;
    EXPECT_EQ(changes, std::vector<int>{c.expected});
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, c.point);
}

// The values fit a sweep of about 300 degrees, from -150 at Min to +150 at Max. Left is at -90, so
// (-90 + 150) / 300 = 0.2 gives 20 on 0..100. Right gives 0.8, which is 80, or -100 + 0.8 * 200 =
// 60 on the pan range. Over the full int range Max - Min does not fit in an int, and the exact
// middle, -0.5, must come out as 0.
INSTANTIATE_TEST_SUITE_P(Angles, KnobLeftPress,
                         ::testing::Values(PressCase{"lower left", kLowerLeft, 0, 100, 0},
                                           PressCase{"left", kLeft, 0, 100, 20}, PressCase{"top", kTop, 0, 100, 50},
                                           PressCase{"right", kRight, 0, 100, 80},
                                           PressCase{"lower right", kLowerRight, 0, 100, 100},
                                           PressCase{"gap, left half", kGapLeft, 0, 100, 0},
                                           PressCase{"gap, right half", kGapRight, 0, 100, 100},
                                           PressCase{"pan: top", kTop, -100, 100, 0},
                                           PressCase{"pan: lower left", kLowerLeft, -100, 100, -100},
                                           PressCase{"pan: right", kRight, -100, 100, 60},
                                           PressCase{"full int range: top", kTop, INT_MIN, INT_MAX, 0}));

// Unlike SetPosition, a drag reports only moves that change the value: six pointer places give
// five entries.
TEST_F(KnobTest, LeftDragFollowsThePointerAcrossTheSweep)
{
    changes.clear();
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, kLowerLeft);
    for (QPoint p : {kLeft, kTop, kRight, kLowerRight, kGapRight})
        QTest::mouseMove(knob, p);
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, kGapRight);
    // The last move stays at Max, so it runs nothing.
    EXPECT_EQ(changes, (std::vector<int>{0, 20, 50, 80, 100}));
    EXPECT_EQ(knob->Position(), 100);

    changes.clear();
    QTest::mouseMove(knob, kTop);  // no button held any more
    EXPECT_TRUE(changes.empty());
}

TEST_F(KnobTest, LeftPressOutsideTheFaceDoesNotTurnButIsReported)
{
    changes.clear();
    // This corner is about 30 pixels from the centre (21 across and 21 up), beyond the 22-pixel
    // radius. A press there must not start a drag either: the move to the right would otherwise
    // give 80.
    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    QTest::mouseMove(knob, kRight);
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, kRight);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(knob->Position(), 50);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, Qt::LeftButton);
    ASSERT_EQ(ups.size(), 1u);
}

class KnobOtherButton : public KnobTest, public ::testing::WithParamInterface<Qt::MouseButton> {};

TEST_P(KnobOtherButton, IsReportedButDoesNotTurn)
{
    const Qt::MouseButton button = GetParam();
    changes.clear();
    // Press and release use different points, so swapped coordinates would show, and turning to
    // either would leave 50 for 100 or 0.
    QTest::mousePress(knob, button, Qt::NoModifier, kLowerRight);
    QTest::mouseMove(knob, kLowerLeft);
    QTest::mouseRelease(knob, button, Qt::NoModifier, kLowerLeft);
    EXPECT_EQ(knob->Position(), 50);
    EXPECT_TRUE(changes.empty());
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].button, button);
    EXPECT_EQ(QPoint(downs[0].x, downs[0].y), kLowerRight);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].button, button);
    EXPECT_EQ(QPoint(ups[0].x, ups[0].y), kLowerLeft);
}

INSTANTIATE_TEST_SUITE_P(Buttons, KnobOtherButton, ::testing::Values(Qt::RightButton, Qt::MiddleButton));

TEST_F(KnobTest, SettingThePositionFromTheMouseUpHandlerRunsOnChange)
{
    // The volume knob's right click sets the middle on release.
    knob->OnMouseUp = [](TKnob* k, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        // This handler replaces the recording one, so ups stays empty here. The click is at the
        // place for 80; a single entry of 50 shows that the button itself turned nothing and that
        // the knob accepts a new position from inside its own callback.
        if (b == Qt::RightButton)
            k->SetPosition(50);
    };
    knob->SetPosition(10);
    changes.clear();
    QTest::mouseClick(knob, Qt::RightButton, Qt::NoModifier, kRight);
    EXPECT_EQ(changes, std::vector<int>{50});
}

struct KeyCase {
    Qt::Key key;
    int start;
    int expected;
    // True if the knob uses the key itself, false if it must pass it on to the parent.
    bool taken;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    // The argument is a Qt::Key, so this picks the overload for that type and does not call
    // itself.
    PrintTo(c.key, os);
    *os << " from " << c.start;
}

class KnobKey : public KnobTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KnobKey, StepsWhenFocusedAndPassesOtherKeysOn)
{
    const KeyCase c = GetParam();
    focusKnob();
    knob->SetPosition(c.start);
    changes.clear();
    QTest::keyClick(knob, c.key);
    EXPECT_EQ(knob->Position(), c.expected);
    if (c.taken) {
        EXPECT_EQ(changes, std::vector<int>{c.expected});
        // A key the knob uses must not reach the parent as well, or one press would act twice.
        EXPECT_TRUE(window->keys.empty());
    } else {
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(window->keys, std::vector<int>{c.key}) << "the key must reach the parent";
    }
}

// Up and Down move by one, not by PageSize. End is taken, yet Home, Page Up and Left are not, so
// the parent can use those.
INSTANTIATE_TEST_SUITE_P(Keys, KnobKey,
                         ::testing::Values(KeyCase{Qt::Key_Up, 50, 51, true}, KeyCase{Qt::Key_Down, 50, 49, true},
                                           KeyCase{Qt::Key_End, 50, 100, true},
                                           KeyCase{Qt::Key_Up, 100, 100, true},  // held at Max, OnChange still runs
                                           KeyCase{Qt::Key_Down, 0, 0, true}, KeyCase{Qt::Key_Home, 50, 50, false},
                                           KeyCase{Qt::Key_PageUp, 50, 50, false}, KeyCase{Qt::Key_Left, 50, 50, false},
                                           KeyCase{Qt::Key_A, 50, 50, false}));

TEST_F(KnobTest, UpAtTheLargestIntegerDoesNotOverflow)
{
    focusKnob();
    knob->SetMax(INT_MAX);
    knob->SetPosition(INT_MAX);
    QTest::keyClick(knob, Qt::Key_Up);
    EXPECT_EQ(knob->Position(), INT_MAX);
    // Min has to drop before the position does; with Min still 0, SetPosition(INT_MIN) would be
    // held at 0.
    knob->SetMin(INT_MIN);
    knob->SetPosition(INT_MIN);
    QTest::keyClick(knob, Qt::Key_Down);
    EXPECT_EQ(knob->Position(), INT_MIN);
}

TEST_F(KnobTest, WheelIsLeftToTheParentUntilGivenAStep)
{
    // Whether the knob took the turn; one it ignores goes on to its parent.
    const auto turn = [this](int delta) {
        const QPointF at(22, 22);
        QWheelEvent event(at, knob->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(knob, &event);
        return event.isAccepted();
    };
    EXPECT_EQ(knob->WheelStep(), 0);
    changes.clear();
    EXPECT_FALSE(turn(120));
    EXPECT_TRUE(changes.empty());

    knob->SetWheelStep(3);
    // A full notch is 120, so 60 is taken but moves nothing yet. Without the reset below, the
    // second 60 would complete the notch and report 53.
    EXPECT_TRUE(turn(60));
    knob->SetWheelStep(3);  // a new step forgets half a notch
    EXPECT_TRUE(turn(60));
    EXPECT_TRUE(changes.empty());
    // The 60 still held must not count against a turn the other way: 60 - 120 = -60 would be only
    // half a notch, yet one whole step down is expected, 50 - 3 = 47.
    EXPECT_TRUE(turn(-120));
    EXPECT_EQ(changes, std::vector<int>{47});
}

TEST_F(KnobTest, PositionLabelShowsThePosition)
{
    QLabel label;
    knob->SetPositionLabel(&label);
    // The label is filled as soon as it is attached, before any change of position.
    EXPECT_EQ(label.text(), "50");
    knob->SetPosition(64);
    EXPECT_EQ(label.text(), "64");
}

}  // namespace
