// The ReplayGain items of the options submenu: the mode, the preamp and the
// clip guard reach the engine, are written at exit and come back marked.

#include <QMenu>

#include "FormFixture.h"
#include "TestFiles.h"
#include "playlist/AudioObject.h"

namespace {

class ReplayGainMenu : public FormTest {};

TEST_F(ReplayGainMenu, ChoicesReachThePlayerAndComeBack)
{
    TForm1& f = make();
    ASSERT_NE(f.pmPreamp, nullptr);
    EXPECT_EQ(f.pmPreamp->title(), QStringLiteral("プリアンプ"));
    EXPECT_EQ(f.pmPreampDb.front()->text(), QStringLiteral("+15 dB"));
    EXPECT_EQ(f.pmPreampDb.back()->text(), QStringLiteral("-15 dB"));
    EXPECT_TRUE(f.pmPreampDb[5]->isChecked()) << "0 dB is the default";
    EXPECT_TRUE(f.pmClipGuard->isChecked());
    EXPECT_EQ(f.player().ReplayGain(), TReplayGain{});

    f.pmReplayGainMode[1]->trigger();
    f.pmPreampDb[7]->trigger();  // -6 dB
    f.pmClipGuard->trigger();
    EXPECT_EQ(f.player().ReplayGain(), (TReplayGain{ReplayGainMode::Track, -6, false}));
    // The checked step chosen again stays checked.
    f.pmPreampDb[7]->trigger();
    EXPECT_TRUE(f.pmPreampDb[7]->isChecked());
    EXPECT_EQ(f.Options().replayGainPreampDb, -6);
    closeWindow();

    TForm1& again = make();
    EXPECT_TRUE(again.pmReplayGainMode[1]->isChecked());
    EXPECT_TRUE(again.pmPreampDb[7]->isChecked());
    EXPECT_FALSE(again.pmClipGuard->isChecked());
    EXPECT_EQ(again.player().ReplayGain(), (TReplayGain{ReplayGainMode::Track, -6, false}));
}

// The file may hold any whole dB: none of the steps is marked, and the
// player plays by the file's value.
TEST_F(ReplayGainMenu, PreampBetweenTheStepsIsKept)
{
    testing_support::writeFile(dir.file("quavix.ini"), "[options]\nreplaygain=2\npreamp=4\n");
    TForm1& f = make();
    for (QAction* step : f.pmPreampDb)
        EXPECT_FALSE(step->isChecked()) << step->text().toStdString();
    EXPECT_EQ(f.player().ReplayGain(), (TReplayGain{ReplayGainMode::Album, 4, true}));
}

}  // namespace
