// The meters and the spectrum repaint only what changed between frames;
// what reaches the screen must still be the whole picture they hold.

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "visual/AnalogMeter.h"
#include "visual/GaugePaintBox.h"
#include "visual/NamedColors.h"

namespace {

// What the window system was last sent for a top-level widget.
QImage OnScreen(QWidget& widget)
{
    QApplication::processEvents();
    return widget.screen()->grabWindow(widget.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

void ShowExposed(QWidget& widget)
{
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QApplication::processEvents();
}

// Values swinging across the scale and back, crossing the zones, with
// repeats and moves of less than a pixel.
const float kSwing[] = {0.0f,     32768.0f, 1200.0f,  4300.0f,  4300.5f, 16000.0f, 29900.0f,
                        31000.0f, 500.0f,   16000.0f, 16001.0f, 8000.0f, 32768.0f, 0.0f};

class MeterOnScreen : public ::testing::TestWithParam<bool> {};

TEST_P(MeterOnScreen, ShowsTheWholeBitmapAfterEveryNeedleMove)
{
    TAnalogMeter meter;
    meter.SetMax(32768.0f);
    meter.SetAngularRange(90);
    meter.SetLowZoneValue(4259.0f);
    meter.SetHighZoneValue(29818.0f);
    meter.SetLowZoneColor(named_color::Green);
    meter.SetOKZoneColor(named_color::Navy);
    meter.SetShowFrame(true);
    meter.SetShowValue(GetParam());
    meter.resize(65, 50);
    ShowExposed(meter);
    int step = 0;
    for (const float value : kSwing) {
        meter.SetValue(value);
        ++step;
        ASSERT_EQ(OnScreen(meter), meter.Bitmap().convertToFormat(QImage::Format_RGB32)) << "after step " << step;
    }
    meter.SetCaption(QStringLiteral("VU(R)"));  // a new face, then moves over it
    for (const float value : {16000.0f, 500.0f}) {
        meter.SetValue(value);
        ASSERT_EQ(OnScreen(meter), meter.Bitmap().convertToFormat(QImage::Format_RGB32)) << "new face at " << value;
    }
}

INSTANTIATE_TEST_SUITE_P(ReadOut, MeterOnScreen, ::testing::Bool());

TEST(GaugeOnScreen, ShowsTheWholePictureAfterEveryChange)
{
    TGaugePaintBox box;
    box.resize(130, 41);
    QImage picture(130, 41, QImage::Format_RGB32);
    picture.fill(Qt::black);
    box.Present(picture);
    ShowExposed(box);
    // Changes in one corner, at the far edges, in two places apart, and none.
    const QRect changes[] = {QRect(0, 0, 1, 1), QRect(129, 40, 1, 1), QRect(60, 10, 4, 30), QRect(2, 39, 4, 1),
                             QRect(),           QRect(0, 0, 130, 41)};
    QColor colour(255, 0, 0);
    int step = 0;
    for (const QRect& change : changes) {
        {
            QPainter painter(&picture);
            painter.fillRect(change, colour);
            if (change.width() == 4)
                painter.fillRect(change.translated(100, -change.y()), colour);
        }
        colour = colour.green() == 0 ? QColor(0, 255, 0) : QColor(0, 0, 255);
        box.Present(picture);
        ++step;
        ASSERT_EQ(OnScreen(box), picture) << "after step " << step;
    }
}

}  // namespace
