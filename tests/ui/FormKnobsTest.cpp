// The volume and pan knobs under a real hand, in the real window: a drag
// follows the pointer and stops at either end, never jumping across the gap
// at the bottom; with the wheel chosen, a notch turns a knob by its key step.

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "FormFixture.h"
#include "ui/Knob.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Degrees clockwise from straight up, as the knob reads the pointer.
double angleAt(const TKnob* knob, QPoint p)
{
    return std::atan2(p.x() - knob->width() / 2.0, knob->height() / 2.0 - p.y()) * 180.0 / kPi;
}

// From one angle to another in steps, both ends included; angles beyond
// +-180 go on round the knob.
std::vector<double> arc(double from, double to, double step)
{
    std::vector<double> out;
    const int n = int(std::ceil(std::abs(to - from) / step));
    for (int i = 0; i <= n; ++i)
        out.push_back(from + (to - from) * std::min(1.0, double(i) * step / std::abs(to - from)));
    return out;
}

std::vector<double> join(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

// The press, then each move: pixels of the knob, or angles on 0.8 of its face.
struct Path {
    std::vector<QPoint> points;
    std::vector<double> angles;
};

Path pixels(std::vector<QPoint> points)
{
    return {std::move(points), {}};
}

Path turns(std::vector<double> angles)
{
    return {{}, std::move(angles)};
}

struct DragCase {
    const char* name;
    bool pan;
    Path path;
    int final;
    int lowest;  // of every position from the press on
    int highest;
};

void PrintTo(const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string testName(const ::testing::TestParamInfo<DragCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

class KnobDrag : public FormTest, public ::testing::WithParamInterface<DragCase> {};

// Every move changes the knob by no more than the pointer turned (the short
// way), plus one for rounding: a few pixels across the gap cannot carry it
// from one end to the other.
TEST_P(KnobDrag, FollowsThePointerAndStopsAtTheEnds)
{
    const DragCase& c = GetParam();
    TForm1& f = shown();
    TKnob* knob = c.pan ? f.KnobPan : f.KnobVol;
    knob->SetPosition(c.pan ? 0 : 50);
    std::vector<QPoint> points = c.path.points;
    const double r = 0.8 * knob->width() / 2.0;
    for (double a : c.path.angles) {
        const double rad = a * kPi / 180.0;
        points.emplace_back(int(std::lround(knob->width() / 2.0 + r * std::sin(rad))),
                            int(std::lround(knob->height() / 2.0 - r * std::cos(rad))));
    }
    ASSERT_GE(points.size(), 2u);
    const double perDegree = double(knob->Max() - knob->Min()) / 300.0;

    QTest::mousePress(knob, Qt::LeftButton, {}, points[0]);
    int lowest = knob->Position();
    int highest = knob->Position();
    for (size_t i = 1; i < points.size(); ++i) {
        const int before = knob->Position();
        QTest::mouseMove(knob, points[i]);
        const double turned = std::abs(std::remainder(angleAt(knob, points[i]) - angleAt(knob, points[i - 1]), 360.0));
        ASSERT_LE(std::abs(knob->Position() - before), turned * perDegree + 1.0)
            << "move " << i << " to (" << points[i].x() << "," << points[i].y() << ") took the knob from " << before
            << " to " << knob->Position() << " for a turn of " << turned << " degrees";
        lowest = std::min(lowest, knob->Position());
        highest = std::max(highest, knob->Position());
    }
    QTest::mouseRelease(knob, Qt::LeftButton, {}, points.back());
    EXPECT_EQ(knob->Position(), c.final);
    EXPECT_EQ(lowest, c.lowest);
    EXPECT_EQ(highest, c.highest);
    if (!c.pan) {
        EXPECT_EQ(f.player().GetVolume(), c.final);
    }
}

// The 44-pixel volume knob (centre 22,22): 15,34 is the Min end, 29,34 the
// Max end, 20,40 and 24,40 lie in the gap between them.
INSTANTIATE_TEST_SUITE_P(
    Paths, KnobDrag,
    ::testing::Values(
        DragCase{"a few pixels across the gap from Min", false, pixels({{15, 34}, {20, 40}, {24, 40}, {29, 34}}), 0, 0,
                 0},
        DragCase{"a few pixels across the gap from Max", false, pixels({{29, 34}, {24, 40}, {20, 40}, {15, 34}}), 100,
                 100, 100},
        DragCase{"slowly from Min anticlockwise through the gap to the top", false, turns(arc(-149, -360, 1)), 0, 0, 0},
        DragCase{"slowly from Max clockwise through the gap to the top", false, turns(arc(149, 360, 1)), 100, 100, 100},
        DragCase{"one move from the Min end to the Max end", false, turns({-148, 148}), 0, 0, 0},
        DragCase{"one jump over the gap from the Max side", false, turns({120, -120}), 100, 90, 100},
        DragCase{"one jump over the gap from the Min side", false, turns({-120, 120}), 0, 0, 10},
        DragCase{"three turns anticlockwise from Min", false, turns(arc(-149, -149 - 3 * 360, 15)), 0, 0, 0},
        DragCase{"three turns anticlockwise in big jumps", false, turns(arc(-149, -149 - 3 * 360, 100)), 0, 0, 0},
        DragCase{"three turns clockwise from Min", false, turns(arc(-149, -149 + 3 * 360, 15)), 100, 0, 100},
        DragCase{"three turns clockwise and three back", false, turns(join(arc(-149, 931, 15), arc(931, -149, 15))), 0,
                 0, 100},
        DragCase{"pressed in the gap near Min, then right and up", false,
                 pixels({{20, 40}, {24, 40}, {29, 34}, {40, 22}}), 0, 0, 0},
        DragCase{"pressed in the gap near Max, then left and up", false,
                 pixels({{24, 40}, {20, 40}, {15, 34}, {4, 22}}), 100, 100, 100},
        DragCase{"past Min and back in across it", false, turns(join(arc(-120, -170, 5), arc(-170, -90, 5))), 20, 0,
                 20},
        DragCase{"past Max, on into the gap, back in across Max", false, turns(join(arc(120, 200, 5), arc(200, 90, 5))),
                 80, 80, 100},
        DragCase{"inside the sweep, as before", false, turns({-90, 0, 90}), 80, 20, 80},
        DragCase{"pan: a few pixels across the gap from full left", true, pixels({{14, 27}, {16, 27}, {21, 25}}), -100,
                 -100, -100},
        DragCase{"pan: three turns anticlockwise from full left", true, turns(arc(-160, -160 - 3 * 360, 20)), -100,
                 -100, -100},
        DragCase{"pan: three turns clockwise from full right", true, turns(arc(160, 160 + 3 * 360, 20)), 100, 100,
                 100}),
    testName);

// Wandering hands, seeded: small steps and wild jumps, in and far outside the
// face, across the gap and through the centre. Not one move may turn the
// knob further than the pointer turned.
TEST_F(FormTest, RandomDragsNeverTurnTheKnobFurtherThanThePointer)
{
    TForm1& f = shown();
    std::mt19937 random(30);
    std::uniform_int_distribution<int> anywhere(-30, 74);
    std::uniform_int_distribution<int> nudge(-3, 3);
    std::uniform_int_distribution<int> kind(0, 9);
    for (TKnob* knob : {f.KnobVol, f.KnobPan}) {
        const double perDegree = double(knob->Max() - knob->Min()) / 300.0;
        const int side = knob->width();
        for (int drag = 0; drag < 40; ++drag) {
            QPoint p(std::uniform_int_distribution<int>(0, side - 1)(random),
                     std::uniform_int_distribution<int>(0, side - 1)(random));
            QTest::mousePress(knob, Qt::LeftButton, {}, p);
            for (int move = 0; move < 60; ++move) {
                const QPoint next = kind(random) < 8 ? p + QPoint(nudge(random), nudge(random))
                                                     : QPoint(anywhere(random), anywhere(random));
                const int before = knob->Position();
                QTest::mouseMove(knob, next);
                const QPoint c(side / 2, side / 2);
                const bool hadDirection = p != c && next != c;
                const double turned = std::abs(std::remainder(angleAt(knob, next) - angleAt(knob, p), 360.0));
                if (hadDirection) {
                    ASSERT_LE(std::abs(knob->Position() - before), turned * perDegree + 1.0)
                        << "drag " << drag << ", move " << move << " from (" << p.x() << "," << p.y() << ") to ("
                        << next.x() << "," << next.y() << ")";
                }
                p = next;
            }
            QTest::mouseRelease(knob, Qt::LeftButton, {}, p);
        }
    }
    EXPECT_EQ(f.player().GetVolume(), f.KnobVol->Position());
}

// The knob as it is: a press anywhere on the face, also in the gap, turns it
// to the pointer at once, and a drag within the sweep lands where it points.
TEST_F(FormTest, APressInTheGapStillTakesTheNearerEnd)
{
    TForm1& f = shown();
    QTest::mousePress(f.KnobVol, Qt::LeftButton, {}, QPoint(24, 40));
    EXPECT_EQ(f.player().GetVolume(), 100);
    QTest::mouseRelease(f.KnobVol, Qt::LeftButton, {}, QPoint(24, 40));
    QTest::mousePress(f.KnobVol, Qt::LeftButton, {}, QPoint(20, 40));
    EXPECT_EQ(f.player().GetVolume(), 0);
    QTest::mouseMove(f.KnobVol, QPoint(22, 4));  // straight up, the short way round through Min
    EXPECT_EQ(f.player().GetVolume(), 50);
    QTest::mouseRelease(f.KnobVol, Qt::LeftButton, {}, QPoint(22, 4));
}

void wheel(QWidget* target, int delta, bool inverted = false)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, inverted);
    QApplication::sendEvent(target, &event);
}

struct WheelCase {
    const char* name;
    bool pan;
    int start;
    std::vector<int> deltas;
    std::vector<int> changes;  // the knob's position at each change, in order
    bool inverted = false;
};

void PrintTo(const WheelCase& c, std::ostream* os)
{
    *os << c.name;
}

class KnobWheel : public FormTest, public ::testing::WithParamInterface<WheelCase> {
protected:
    // The window's own change handler still runs; the test only looks on.
    void watch(TKnob* knob)
    {
        auto own = knob->OnChange;
        knob->OnChange = [this, own](TKnob* k) {
            seen.push_back(k->Position());
            own(k);
        };
    }
    std::vector<int> seen;
};

TEST_P(KnobWheel, TurnsOneKeyStepPerNotch)
{
    const WheelCase& c = GetParam();
    TForm1& f = shown();
    f.pmWheelKnobs->trigger();
    ASSERT_TRUE(f.Options().wheelKnobs);
    TKnob* knob = c.pan ? f.KnobPan : f.KnobVol;
    const int step = c.pan ? TForm1::kPanKeyStep : TForm1::kVolumeKeyStep;
    knob->SetPosition(c.start);
    watch(knob);
    for (int delta : c.deltas)
        wheel(knob, delta, c.inverted);
    EXPECT_EQ(seen, c.changes);
    int last = c.start;
    for (int value : seen) {
        EXPECT_LE(std::abs(value - last), step) << "a change of more than one step";
        last = value;
    }
    if (!c.pan) {
        EXPECT_EQ(f.player().GetVolume(), knob->Position());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Notches, KnobWheel,
    ::testing::Values(WheelCase{"volume up", false, 50, {120}, {52}}, WheelCase{"volume down", false, 50, {-120}, {48}},
                      WheelCase{"two notches at once", false, 50, {240}, {52, 54}},
                      WheelCase{"fine wheel adds up to a notch", false, 50, {30, 30, 30, 30, 30}, {52}},
                      WheelCase{"a turn back starts afresh", false, 50, {90, -30, 90, 30}, {52}},
                      WheelCase{"held at silence", false, 0, {-120, -120}, {0, 0}},
                      WheelCase{"from silence, under a notch does nothing", false, 0, {119}, {}},
                      WheelCase{"from silence, one notch is one step", false, 0, {119, 1}, {2}},
                      WheelCase{"a long turn from silence, step by step", false, 0, {600}, {2, 4, 6, 8, 10}},
                      WheelCase{"a long turn stops at full", false, 97, {1200, 120}, {99, 100, 100}},
                      WheelCase{"an absurd turn", false, 50, {2147483647}, {52, 54, 56, 58, 60, 62, 64, 66, 68,
                                                                            70, 72, 74, 76, 78, 80, 82, 84, 86,
                                                                            88, 90, 92, 94, 96, 98, 100}},
                      WheelCase{"inverted wheel", false, 50, {120}, {48}, true},
                      WheelCase{"pan right", true, 0, {120}, {4}}, WheelCase{"pan left", true, 0, {-120}, {-4}},
                      WheelCase{"pan held at full right", true, 98, {120, 120}, {100, 100}},
                      WheelCase{"pan fine wheel", true, -100, {-40, -40, -40}, {-100}}));

TEST_F(FormTest, WheelLeavesTheKnobsAloneUnlessChosen)
{
    TForm1& f = shown();
    ASSERT_FALSE(f.Options().wheelKnobs);
    f.KnobVol->SetPosition(50);
    f.KnobPan->SetPosition(0);
    for (int delta : {120, -120, 1200, 30})
        for (TKnob* knob : {f.KnobVol, f.KnobPan})
            wheel(knob, delta);
    EXPECT_EQ(f.KnobVol->Position(), 50);
    EXPECT_EQ(f.player().GetVolume(), 50);
    EXPECT_EQ(f.KnobPan->Position(), 0);

    // Chosen and then given up again: the wheel does nothing once more.
    f.pmWheelKnobs->trigger();
    wheel(f.KnobVol, 120);
    EXPECT_EQ(f.KnobVol->Position(), 52);
    f.pmWheelKnobs->trigger();
    wheel(f.KnobVol, 120);
    EXPECT_EQ(f.KnobVol->Position(), 52);
}

TEST_F(FormTest, WheelChoiceComesBackAtTheNextStart)
{
    TForm1& f = shown();
    f.pmWheelKnobs->trigger();
    closeWindow();
    TForm1& again = shown();
    EXPECT_TRUE(again.pmWheelKnobs->isChecked());
    again.KnobPan->SetPosition(0);
    wheel(again.KnobPan, -120);
    EXPECT_EQ(again.KnobPan->Position(), -4);
}

}  // namespace
