// The real window, offscreen, its ticks run by hand over output pulled by
// hand: the entry the tick moves to once a track has ended is the one the
// engine opened ahead, in order and shuffled, and each track's first frame
// follows the last of the one before.

#include <algorithm>
#include <cmath>

#include "FormFixture.h"
#include "QtPrinters.h"

namespace {

class FormGapless : public FormTest {
protected:
    // Tracks that each hold one number of their own as a constant level,
    // so what is heard says which track it is, frame by frame.
    QString level(int n)
    {
        const std::string path = dir.file("t" + std::to_string(n) + ".wav");
        std::vector<float> frames(size_t(44100 / 2) * 2, float(n) / 16.0f);
        testing_support::writeWav(path, frames, 44100, 2, 16);
        return QString::fromStdString(path);
    }

    // Renders with the window's 250 ms tick; the levels heard, frame by frame.
    std::vector<int> play(int ms)
    {
        std::vector<int> heard;
        auto* output = static_cast<snd::ManualOutput*>(lib.output());
        for (int t = 0; t < ms; t += 10) {
            const auto block = output->render(441);
            for (size_t i = 0; i < block.size(); i += 2)
                heard.push_back(int(std::lround(block[i] * 16.0f)));
            form->player().CheckTrackEnd();
            if (t % 250 == 0)
                form->Timer_NextTimer();
        }
        return heard;
    }
};

TEST_F(FormGapless, EachTrackFollowsTheLastFrameOfTheOneBefore)
{
    for (const bool shuffled : {false, true}) {
        make();
        if (shuffled)
            form->pmShuffle->trigger();
        ASSERT_EQ(form->player().Shuffle(), shuffled);
        form->player().AddFiles({level(1), level(2), level(3), level(4), level(5)});
        const auto heard = play(5 * 500 + 200);
        // Each track heard whole, one after another: 22050 frames of each
        // level, nothing else between them.
        std::vector<int> order;
        size_t i = 0;
        while (i < heard.size() && order.size() < 5) {
            const int n = heard[i];
            size_t run = 0;
            while (i + run < heard.size() && heard[i + run] == n)
                ++run;
            EXPECT_TRUE(n >= 1 && n <= 5) << "a frame of neither track at " << i;
            EXPECT_EQ(run, 22050u) << "track " << n << (shuffled ? " (shuffled)" : "") << " heard for " << run
                                   << " frames";
            order.push_back(n);
            i += run;
        }
        ASSERT_EQ(order.size(), 5u);
        if (!shuffled) {
            EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
        }
        std::vector<int> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4, 5})) << "every entry once in a round";
        closeWindow();
    }
}

}  // namespace
