// Shuffle in the real window with real tones: the Next button, its key, a
// track's end, Previous, a double-click and the list's buttons all follow
// the shuffled order, told by the files that play.

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "PlaylistPanelFixture.h"
#include "ui/SpeedButton.h"

namespace {

class ShuffleWindow : public PanelTest {
protected:
    void SetUp() override
    {
        shown();
        form->pmShuffle->trigger();
        ASSERT_TRUE(form->player().Shuffle());
        for (int i = 0; i < 5; ++i)
            tones << wav("tone" + std::to_string(i) + ".wav", 0.2);
        form->player().AddFiles(tones);
        form->RefreshList();
    }

    QString playing() const { return form->player().GetFileName(); }
    static std::string names(QStringList files, bool sort = false)
    {
        if (sort)
            files.sort();
        QStringList out;
        for (const QString& file : files)
            out << QFileInfo(file).fileName();
        return out.join(QLatin1Char(' ')).toStdString();
    }
    // The track plays to its end and the next-track tick moves on.
    void playToTheEnd()
    {
        ASSERT_GT(renderUntilEnded(), 0);
        form->Timer_NextTimer();
        EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    }
    void doubleClick(int row)
    {
        const QRect line = form->ListBox->visualRect(form->ListBox->model()->index(row, 0));
        QTest::mouseClick(form->ListBox->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseDClick(form->ListBox->viewport(), Qt::LeftButton, {}, line.center());
    }

    QStringList tones;
};

// Each way of going on takes the entry the player said would follow, and
// together they play every tone once before any plays again.
TEST_F(ShuffleWindow, NextButtonKeyAndTrackEndFollowTheOrder)
{
    EXPECT_EQ(playing(), tones[0]) << "an add plays its first entry, shuffled or not";
    QStringList round{playing()};
    const std::function<void()> ways[] = {
        [&] { QTest::mouseClick(form->btnNext, Qt::LeftButton); }, [&] { form->KeyCommand('L'); },
        [&] { playToTheEnd(); }, [&] { form->Next(); },  // as the desktop's media controls do it
    };
    for (const auto& goOn : ways) {
        const int following = form->player().FollowingIndex();
        goOn();
        EXPECT_EQ(playing(), tones[following]);
        round << playing();
    }
    EXPECT_EQ(names(round, true), names(tones, true));
    // The next round begins with another tone than the last one heard.
    playToTheEnd();
    EXPECT_NE(playing(), round.last());
}

TEST_F(ShuffleWindow, PreviousButtonAndKeyWalkBackThenNextForwardAgain)
{
    QStringList played{playing()};
    for (int k = 0; k < 3; ++k) {
        playToTheEnd();
        played << playing();
    }
    QTest::mouseClick(form->btnPre, Qt::LeftButton);
    EXPECT_EQ(playing(), played[2]);
    form->KeyCommand('G');
    EXPECT_EQ(playing(), played[1]);
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    EXPECT_EQ(playing(), played[2]);
    playToTheEnd();
    EXPECT_EQ(playing(), played[3]);
    playToTheEnd();
    EXPECT_FALSE(played.contains(playing())) << names(played) << " then " << names({playing()});
}

TEST_F(ShuffleWindow, ADoubleClickedEntryPlaysAndCountsAsPlayed)
{
    QStringList round{playing()};
    const int row = int(tones.indexOf(form->player().GetTrackFile(form->player().FollowingIndex())));
    const int other = (row + 1) % 5 == 0 ? 1 : (row + 1) % 5;  // neither the next nor tone 0
    doubleClick(other);
    EXPECT_EQ(playing(), tones[other]);
    round << playing();
    for (int k = 0; k < 3; ++k) {
        playToTheEnd();
        round << playing();
    }
    EXPECT_EQ(names(round, true), names(tones, true));
}

// Up and down move the playing entry; a delete takes one not yet played
// out of the order. Previous still finds the tone played before.
TEST_F(ShuffleWindow, UpDownAndDeleteKeepTheOrderOfTheTones)
{
    QStringList played{playing()};
    playToTheEnd();
    played << playing();
    select(int(files().indexOf(playing())));
    form->btnUp->click();
    form->btnDown->click();
    form->btnDown->click();
    EXPECT_EQ(lines(), titles());
    QString gone;
    for (const QString& file : files()) {
        if (!played.contains(file)) {
            gone = file;
            break;
        }
    }
    select(int(files().indexOf(gone)));
    form->btnDelete->click();
    ASSERT_EQ(files().size(), 4);

    QTest::mouseClick(form->btnPre, Qt::LeftButton);
    EXPECT_EQ(playing(), played[0]);
    QTest::mouseClick(form->btnNext, Qt::LeftButton);
    EXPECT_EQ(playing(), played[1]);
    for (int k = 0; k < 2; ++k) {
        playToTheEnd();
        played << playing();
    }
    EXPECT_EQ(names(played, true), names(files(), true));
    for (int k = 0; k < 6; ++k) {
        playToTheEnd();
        EXPECT_NE(playing(), gone);
    }
}

TEST_F(ShuffleWindow, SingleRepeatStillRepeatsTheOneTrack)
{
    QTest::mouseClick(form->cbTanRip, Qt::LeftButton);
    const QString first = playing();
    playToTheEnd();
    EXPECT_EQ(playing(), first);
    EXPECT_EQ(form->player().GetPosition(), 0);
}

TEST_F(ShuffleWindow, TurnedOffTheListGoesOnInItsOwnOrder)
{
    playToTheEnd();
    const int at = form->player().CurrentIndex;
    form->pmShuffle->trigger();
    EXPECT_FALSE(form->player().Shuffle());
    EXPECT_FALSE(form->pmShuffle->isChecked());
    playToTheEnd();
    EXPECT_EQ(playing(), tones[(at + 1) % 5]);
}

// Chosen in one run, shuffle is on at the next start, before anything is added.
TEST_F(ShuffleWindow, IsOnAgainAtTheNextStart)
{
    closeWindow();
    TForm1& again = make();
    EXPECT_TRUE(again.pmShuffle->isChecked());
    EXPECT_TRUE(again.player().Shuffle());
}

}  // namespace

namespace {

// The media controls set shuffle through the window's commands: the option,
// its menu mark and the player follow.
TEST_F(FormTest, ShuffleFromTheMediaControlsMarksTheMenu)
{
    TForm1& f = make();
    EXPECT_FALSE(f.ShuffleOn());
    f.SetShuffle(true);
    EXPECT_TRUE(f.ShuffleOn());
    EXPECT_TRUE(f.Options().shuffle);
    EXPECT_TRUE(f.pmShuffle->isChecked());
    EXPECT_TRUE(f.player().Shuffle());
    f.SetShuffle(false);
    EXPECT_FALSE(f.pmShuffle->isChecked());
    EXPECT_FALSE(f.player().Shuffle());
}

}  // namespace

namespace {

// A shuffled list that opens nothing stops after a pass, as an unshuffled
// one does; one good entry keeps it going, though a run across a round's
// seam can meet the dead entries twice before it comes round.
class ShuffledDeadEntries : public FormTest {
protected:
    // The end watch every 10 ms, the next-track tick every 250 ms, for ms
    // of the sound's time; the states the ticks saw.
    std::vector<int> tick(int ms)
    {
        std::vector<int> states;
        for (int t = 0; t < ms; t += 10) {
            render(10);
            if (t % 250 == 0) {
                form->Timer_NextTimer();
                states.push_back(form->player().State);
            }
        }
        return states;
    }
};

TEST_F(ShuffledDeadEntries, OneGoodEntryKeepsTheListGoing)
{
    TForm1& f = make();
    f.SetShuffle(true);
    const QString good = track("good.wav", 0.05);
    QStringList names{good};
    for (int i = 0; i < 3; ++i)
        names << QString::fromStdString(dir.file("gone" + std::to_string(i) + ".wav"));
    f.player().AddFiles(names);
    int goodPlays = 0;
    QString last;
    for (int k = 0; k < 400; ++k) {
        const std::vector<int> states = tick(250);
        ASSERT_NE(states.back(), TAudioEngine::kStateStopped)
            << "stopped though one entry plays, after " << goodPlays << " plays of it";
        if (f.player().GetFileName() == good && last != good)
            ++goodPlays;
        last = f.player().GetFileName();
    }
    EXPECT_GT(goodPlays, 20);
}

// The one good entry deleted while it plays: what is left stops after at
// most two rounds less one of failed opens.
TEST_F(ShuffledDeadEntries, AListThatOpensNothingStops)
{
    TForm1& f = make();
    f.SetShuffle(true);
    QStringList names{track("good.wav", 0.05)};
    for (int i = 0; i < 3; ++i)
        names << QString::fromStdString(dir.file("gone" + std::to_string(i) + ".wav"));
    f.player().AddFiles(names);
    f.player().DeleteTrack(0);
    const std::vector<int> states = tick(250 * 12);
    EXPECT_EQ(states.back(), TAudioEngine::kStateStopped);
    EXPECT_EQ(f.Panel_Stat->text(), QStringLiteral("Stop"));
    EXPECT_EQ(f.player().FailedOpensInARow(), 5);
}

}  // namespace
