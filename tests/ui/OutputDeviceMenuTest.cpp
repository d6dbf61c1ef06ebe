// The output device menu and hint: the real window, offscreen, playing into
// a private sound server with a second null sink "B" (described "Second").

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "SoundServer.h"

namespace {

class DeviceMenu : public FormTest {
protected:
    DeviceMenu()
        : FormTest(snd::OutputFactory{}), FServer(testing_support::SoundServer::Kind::PulseAudio, dir.path() / "server")
    {
    }

    void SetUp() override
    {
        const std::string missing = FServer.missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(FServer.start()) << FServer.error();
        FSinkB = FServer.loadSink("B", "Second");
        ASSERT_GE(FSinkB, 0);
    }
    void TearDown() override { closeWindow(); }

    void playSong(TForm1& f)
    {
        f.player().AddFiles({track("song.wav", 30.0)});
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.player().GetPosition() > 200; }, 5000)) << "the track did not play";
    }
    // The menu as it opens.
    void open(TForm1& f) { emit f.pmOutputDevice->aboutToShow(); }
    QAction* item(TForm1& f, const QString& caption)
    {
        for (QAction* a : f.pmOutputDevice->actions()) {
            if (a->text() == caption)
                return a;
        }
        return nullptr;
    }
    QStringList captions(TForm1& f)
    {
        QStringList all;
        for (QAction* a : f.pmOutputDevice->actions())
            all << a->text();
        return all;
    }
    bool streamOn(const std::string& sink, int ms)
    {
        return QTest::qWaitFor([&] { return FServer.streamSinks() == std::vector<std::string>{sink}; }, ms);
    }
    QString hint()
    {
        form->Timer_StatTimer();
        return form->Panel_Stat->toolTip();
    }

    testing_support::SoundServer FServer;
    int FSinkB = -1;
};

// The menu lists the sinks by their descriptions after "既定"; choosing
// one moves the playing sound there, and the choice is there again, and
// played to, after the window is made anew.
TEST_F(DeviceMenu, ChoosingASinkMovesThePlayAndOutlivesTheWindow)
{
    TForm1& f = make();
    ASSERT_NO_FATAL_FAILURE(playSong(f));
    open(f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(f, "Second") != nullptr; }, 3000)) << captions(f).join('|').toStdString();
    EXPECT_EQ(f.pmOutputDevice->actions().value(0)->text(), "既定");
    EXPECT_TRUE(f.pmOutputDevice->actions().value(0)->isChecked());
    item(f, "Second")->trigger();
    EXPECT_TRUE(streamOn("B", 1000)) << "the stream did not move to B";
    EXPECT_EQ(f.Options().outputDevice, "B");
    EXPECT_TRUE(item(f, "Second")->isChecked());
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    closeWindow();
    EXPECT_NE(testing_support::readFile(dir.file("quavix.ini")).find("device=B\n"), std::string::npos);

    TForm1& again = make();
    EXPECT_EQ(again.Options().outputDevice, "B");
    ASSERT_NO_FATAL_FAILURE(playSong(again));
    EXPECT_TRUE(streamOn("B", 3000)) << "the choice was not kept";
    open(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(again, "Second") != nullptr; }, 3000));
    EXPECT_TRUE(item(again, "Second")->isChecked());
    item(again, "既定")->trigger();
    EXPECT_TRUE(streamOn("test", 1000)) << "the stream did not go back to the default";
}

// B unplugged while playing: the sound goes on on the default, the hint
// says so, naming B as the menu did; B back, the hint names the track
// again.
TEST_F(DeviceMenu, TheHintSaysWhileTheChosenSinkIsGone)
{
    TForm1& f = make();
    open(f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return item(f, "Second") != nullptr; }, 3000)) << captions(f).join('|').toStdString();
    item(f, "Second")->trigger();
    ASSERT_NO_FATAL_FAILURE(playSong(f));
    ASSERT_TRUE(streamOn("B", 3000));
    EXPECT_EQ(hint(), "song");

    ASSERT_TRUE(FServer.unloadModule(FSinkB));
    const QString gone = QStringLiteral("song\n出力先「Second」が見つからないため既定の出力先で再生しています");
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint() == gone; }, 1000)) << "the hint reads " << hint().toStdString();
    EXPECT_TRUE(streamOn("test", 1000));
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    EXPECT_TRUE(QTest::qWaitFor([&] { return item(f, "B (見つかりません)") != nullptr; }, 1000))
        << captions(f).join('|').toStdString();

    ASSERT_GE(FServer.loadSink("B", "Second"), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint() == "song"; }, 2000)) << "the hint reads " << hint().toStdString();
    EXPECT_TRUE(streamOn("B", 1500));
}

// Many sinks: the menu holds the bounded list; the server killed while the
// menu is open leaves it with "既定" and the choice, and the list comes
// back with the server.
TEST_F(DeviceMenu, ManySinksAndAServerKilledWhileTheMenuIsOpen)
{
    for (int n = 0; n < 150; ++n)
        ASSERT_GE(FServer.loadSink("many" + std::to_string(n)), 0);
    TForm1& f = make();
    ASSERT_NO_FATAL_FAILURE(playSong(f));
    open(f);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pmOutputDevice->actions().size() == 101; }, 3000))
        << f.pmOutputDevice->actions().size() << " items";
    item(f, "Second")->trigger();

    FServer.kill();
    EXPECT_TRUE(QTest::qWaitFor([&] { return captions(f) == QStringList{"既定", "B (見つかりません)"}; }, 3000))
        << captions(f).join('|').toStdString();
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    ASSERT_TRUE(FServer.restart()) << FServer.error();
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.pmOutputDevice->actions().size() >= 3; }, 5000))
        << captions(f).join('|').toStdString();
    emit f.pmOutputDevice->aboutToHide();
}

}  // namespace

namespace {

// Without a sound server (a manual output) the menu holds "既定" alone; a
// name in the settings no device could have (10 kB of it, a control
// character) is read as the default and never reaches the library.
struct BadName {
    const char* what;
    std::string value;
};
class DeviceMenuBadName : public FormTest, public ::testing::WithParamInterface<BadName> {};

TEST_P(DeviceMenuBadName, IsTheDefault)
{
    testing_support::writeFile(dir.file("quavix.ini"), "[options]\ndevice=" + GetParam().value + "\n");
    TForm1& f = make();
    EXPECT_TRUE(f.Options().outputDevice.isEmpty());
    EXPECT_EQ(lib.GetOutputDevice(), "");
    emit f.pmOutputDevice->aboutToShow();
    ASSERT_EQ(f.pmOutputDevice->actions().size(), 1);
    EXPECT_EQ(f.pmOutputDevice->actions()[0]->text(), "既定");
    EXPECT_TRUE(f.pmOutputDevice->actions()[0]->isChecked());
    emit f.pmOutputDevice->aboutToHide();
}

INSTANTIATE_TEST_SUITE_P(Names, DeviceMenuBadName,
                         ::testing::Values(BadName{"TenKilobytes", std::string(10240, 'b')},
                                           BadName{"Tab", "a\tb"}, BadName{"Escape", "a\x1b[2Jb"},
                                           BadName{"Delete", "a\x7f"}),
                         [](const ::testing::TestParamInfo<BadName>& info) { return info.param.what; });

// A name the window has but no device here: kept, shown checked as
// missing, and written back as it was.
TEST_F(FormTest, AChosenDeviceIsKeptWithoutAServer)
{
    testing_support::writeFile(dir.file("quavix.ini"), "[options]\ndevice=usb-headset\n");
    TForm1& f = make();
    EXPECT_EQ(lib.GetOutputDevice(), "usb-headset");
    emit f.pmOutputDevice->aboutToShow();
    ASSERT_EQ(f.pmOutputDevice->actions().size(), 2);
    EXPECT_EQ(f.pmOutputDevice->actions()[1]->text(), "usb-headset (見つかりません)");
    EXPECT_TRUE(f.pmOutputDevice->actions()[1]->isChecked());
    emit f.pmOutputDevice->aboutToHide();
    f.Timer_StatTimer();
    EXPECT_EQ(f.Panel_Stat->toolTip(), "") << "no device to miss without a server";
    closeWindow();
    EXPECT_NE(testing_support::readFile(dir.file("quavix.ini")).find("device=usb-headset\n"), std::string::npos);
}

}  // namespace
