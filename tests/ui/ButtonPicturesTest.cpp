/*
 * Checks the button pictures by rendering them and looking at their pixels. One list of button
 * names drives both the parameterised tests, which take a picture each, and the test that compares
 * the pictures in pairs. The renderings go through one helper that fixes size and pixel format,
 * and a count of covered and half-transparent pixels serves as the measure for content, greying
 * and sharpness.
 */
#include "ui/ButtonPictures.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const char* const kButtons[] = {"btnPre",  "btnPlay",  "btnPause", "btnStop", "btnNext", "btnEqFlat", "btnFormSize",
                                "btnOpen", "btnClear", "btnSave",  "btnUp",   "btnDown", "btnDelete", "btnNamhen"};

// The size is in logical pixels, so a ratio of 2.0 gives a 32 by 32 image. Converting to one
// format lets images be compared with == and read with pixel().
QImage picture(const char* name, qreal ratio, QIcon::Mode mode = QIcon::Normal)
{
    return ButtonPicture(QString::fromLatin1(name))
        .pixmap(QSize(16, 16), ratio, mode)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

struct Coverage {
    int covered = 0;  // pixels with any alpha
    int partial = 0;  // of those, the ones not fully opaque (soft edges)
};

Coverage coverage(const QImage& image)
{
    Coverage c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            // Each comparison adds 0 or 1, so partial can't exceed covered.
            c.covered += a > 0;
            c.partial += a > 0 && a < 255;
        }
    return c;
}

class ButtonPictureTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ButtonPictureTest, IsASixteenPixelPictureWithVisibleContent)
{
    const QIcon icon = ButtonPicture(QString::fromLatin1(GetParam()));
    ASSERT_FALSE(icon.isNull());
    const QImage image = picture(GetParam(), 1.0);
    EXPECT_EQ(image.size(), QSize(16, 16));
    // At least an eighth of the square is drawn: a shape, not a stray dot.
    EXPECT_GE(coverage(image).covered, 256 / 8);
}

TEST_P(ButtonPictureTest, DisabledPictureIsGreyedNormalOne)
{
    const QImage normal = picture(GetParam(), 1.0);
    const QImage disabled = picture(GetParam(), 1.0, QIcon::Disabled);
    ASSERT_EQ(disabled.size(), normal.size());
    EXPECT_NE(disabled, normal);
    int differing = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb d = disabled.pixel(x, y);
            const QRgb n = normal.pixel(x, y);
            EXPECT_EQ(qAlpha(d), qAlpha(n)) << "same shape at " << x << "," << y;
            // In a grey the three channels are equal; the 2 leaves room for rounding.
            EXPECT_LE(std::abs(qRed(d) - qBlue(d)) + std::abs(qGreen(d) - qBlue(d)), 2)
                << "colour left at " << x << "," << y;
            differing += qAlpha(n) > 0 && (d != n);
        }
    // At least half of the drawn pixels have to change, so a few altered dots don't count as
    // greyed.
    EXPECT_GE(differing, coverage(normal).covered / 2);
}

TEST_P(ButtonPictureTest, IsDrawnAfreshAtTwiceThePixelRatio)
{
    const QPixmap pixmap = ButtonPicture(QString::fromLatin1(GetParam())).pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 2.0);

    const QImage sharp = picture(GetParam(), 2.0);
    const QImage normal = picture(GetParam(), 1.0);
    // Same shape in the same place: each 2x2 block averages to its 1x pixel.
    int deviation = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int block = qAlpha(sharp.pixel(2 * x, 2 * y)) + qAlpha(sharp.pixel(2 * x + 1, 2 * y))
                              + qAlpha(sharp.pixel(2 * x, 2 * y + 1)) + qAlpha(sharp.pixel(2 * x + 1, 2 * y + 1));
            // Four opaque pixels add up to 1020, and a quarter of that is 255, the alpha of one
            // opaque pixel at 1x.
            deviation += std::abs(block / 4 - qAlpha(normal.pixel(x, y)));
        }
    EXPECT_LE(deviation / 256, 12) << "mean alpha deviation from the 1x picture";
    // Edges are no softer than at 1x: an enlarged 16-pixel picture would be.
    const Coverage c2 = coverage(sharp);
    const Coverage c1 = coverage(normal);
    // Shares are compared, not counts, because the larger picture has four times the pixels.
    EXPECT_LE(double(c2.partial) / c2.covered, double(c1.partial) / c1.covered + 0.02);
}

TEST_P(ButtonPictureTest, FitsTheOneAndAHalfRatio)
{
    const QPixmap pixmap = ButtonPicture(QString::fromLatin1(GetParam())).pixmap(QSize(16, 16), 1.5);
    // 16 * 1.5 = 24.
    EXPECT_EQ(pixmap.size(), QSize(24, 24));
    EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), 1.5);
}

INSTANTIATE_TEST_SUITE_P(Buttons, ButtonPictureTest, ::testing::ValuesIn(kButtons));

TEST(ButtonPictures, EveryButtonHasItsOwnPicture)
{
    // Starting j after i takes each pair once: 14 names make 91 pairs.
    for (size_t i = 0; i < std::size(kButtons); ++i)
        for (size_t j = i + 1; j < std::size(kButtons); ++j)
            EXPECT_NE(picture(kButtons[i], 1.0), picture(kButtons[j], 1.0)) << kButtons[i] << " and " << kButtons[j];
}

TEST(ButtonPictures, UnknownNameGivesNullIcon)
{
    EXPECT_TRUE(ButtonPicture("btnNoSuch").isNull());
    EXPECT_TRUE(ButtonPicture("").isNull());
    // Names are matched with their case: "btnPlay" exists, "btnplay" does not.
    EXPECT_TRUE(ButtonPicture("btnplay").isNull());
}

}  // namespace
