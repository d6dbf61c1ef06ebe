// Loudness tags as taggers write them, and the nonsense that must not move
// the volume.

#include <gtest/gtest.h>

#include <cmath>

#include "tags/GainText.h"

namespace {

using tags::GainDbOfText;
using tags::PeakOfText;
using tags::R128GainDbOfText;

TEST(GainText, GainsAsTaggersWriteThem)
{
    EXPECT_EQ(GainDbOfText("-8.25 dB"), -8.25);
    EXPECT_EQ(GainDbOfText("+2.00 dB"), 2.0);
    EXPECT_EQ(GainDbOfText(" 0.5dB "), 0.5);
    EXPECT_EQ(GainDbOfText("-3.1 DB"), -3.1);
    EXPECT_EQ(GainDbOfText("-3.1"), -3.1);
    EXPECT_EQ(PeakOfText("0.988525"), 0.988525);
    EXPECT_EQ(PeakOfText("1.2"), 1.2);
    // R128 gains are whole 256ths of a dB: -2048 / 256 = -8. No shift to ReplayGain's reference
    // level is added at this stage.
    EXPECT_EQ(R128GainDbOfText("-2048"), -8.0);
    EXPECT_EQ(R128GainDbOfText("512"), 2.0);
}

TEST(GainText, NonsenseIsNotTaken)
{
    // 1e400 overflows a double; +65 dB is well formed and refused for its size.
    for (const char* text : {"", "dB", "nan", "NaN dB", "inf", "-inf dB", "1e400", "-1000 dB", "+65 dB", "1,5 dB",
                             "3 dB louder", "0x10", "--2 dB"})
        EXPECT_FALSE(GainDbOfText(text)) << text;
    // 65 is refused where 1.2 passes above, and so is 0, though both are plain numbers.
    for (const char* text : {"", "0", "-0.5", "nan", "65", "1 dB"})
        EXPECT_FALSE(PeakOfText(text)) << text;
    // 40000 lies beyond 32767, the top of a signed 16-bit number.
    for (const char* text : {"", "-2048.5", "40000", "x", "-2048 dB"})
        EXPECT_FALSE(R128GainDbOfText(text)) << text;
}

}  // namespace
