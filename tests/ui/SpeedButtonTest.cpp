/*
 * Drives a TSpeedButton with simulated mouse events inside a small real window. The button tells
 * of a release in two ways, and the tests hold them apart: OnMouseUp gets whichever mouse button
 * was let go, wherever that happens, while Qt's clicked signal comes only for a left release on
 * the button itself. The fixture gathers the OnMouseUp reports in a list that each test compares
 * with what it did. Focus, size and the disabled look are checked on the same fixture.
 */
#include "ui/SpeedButton.h"
#include "ui/ButtonPictures.h"

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "QtPrinters.h"

namespace {

class SpeedButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(100, 60);
        button = new TSpeedButton(window.get());  // owned by the window
        button->setGeometry(10, 10, 20, 20);
        button->setIcon(ButtonPicture("btnOpen"));
        button->OnMouseUp = [this](Qt::MouseButton b) { ups.push_back(b); };
        window->show();
        // The tests send events and grab pictures, so setup waits until the window is really on
        // screen and stops the test if it never is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QWidget> window;
    TSpeedButton* button = nullptr;
    std::vector<Qt::MouseButton> ups;
};

// Clicks is the number of clicked signals expected; the OnMouseUp report is expected once in every
// case.
struct ReleaseCase {
    Qt::MouseButton button;
    QPoint releaseAt;  // in the button's coordinates
    int clicks;
};

void PrintTo(const ReleaseCase& c, std::ostream* os)
{
    PrintTo(c.button, os);
    *os << " released at " << c.releaseAt.x() << "," << c.releaseAt.y();
}

class SpeedButtonRelease : public SpeedButtonTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(SpeedButtonRelease, ReportsTheReleasedButtonOnce)
{
    const ReleaseCase c = GetParam();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The press is at the middle of the 20 by 20 button. A release at (40, 30) is therefore
    // outside it, though still within the window, at (50, 40) there.
    QTest::mousePress(button, c.button, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(ups.empty()) << "nothing is reported on press";
    QTest::mouseRelease(button, c.button, Qt::NoModifier, c.releaseAt);
    EXPECT_EQ(ups, std::vector<Qt::MouseButton>{c.button});
    EXPECT_EQ(clicked.count(), c.clicks);
}

INSTANTIATE_TEST_SUITE_P(Buttons, SpeedButtonRelease,
                         ::testing::Values(ReleaseCase{Qt::LeftButton, QPoint(10, 10), 1},
                                           ReleaseCase{Qt::RightButton, QPoint(10, 10), 0},
                                           ReleaseCase{Qt::MiddleButton, QPoint(10, 10), 0},
                                           // Moved off before release: still reported, but no click.
                                           ReleaseCase{Qt::LeftButton, QPoint(40, 30), 0},
                                           ReleaseCase{Qt::RightButton, QPoint(40, 30), 0}));

TEST_F(SpeedButtonTest, NeverTakesTheFocusAndIsTwentyPixelsSquare)
{
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // The click comes before the focus check because a button that accepts focus by clicking would
    // take it here.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_FALSE(button->hasFocus());
    EXPECT_EQ(button->sizeHint(), QSize(20, 20));
}

TEST_F(SpeedButtonTest, DisabledButtonShowsTheGreyedPictureAndReportsNothing)
{
    // Grabbed before disabling, to have something to compare with.
    const QImage enabledLook = button->grab().toImage();
    button->setEnabled(false);
    const QImage disabledLook = button->grab().toImage();
    EXPECT_NE(enabledLook, disabledLook);
    // A right click is used because an enabled button reports it through OnMouseUp alone, so
    // silence here comes from the disabled state.
    QTest::mouseClick(button, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(ups.empty());
}

}  // namespace
