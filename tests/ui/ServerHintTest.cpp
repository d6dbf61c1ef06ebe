// The state panel's hint while the sound server is gone: the real window,
// offscreen, playing into a private server that is killed and started again.

#include <QLabel>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "SoundServer.h"

namespace {

class FormOnServer : public FormTest {
protected:
    FormOnServer()
        : FormTest(snd::OutputFactory{}), FServer(testing_support::SoundServer::Kind::PulseAudio, dir.path() / "server")
    {
    }

    void SetUp() override
    {
        const std::string missing = FServer.missing();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed (scripts/setup installs it)";
        ASSERT_TRUE(FServer.start()) << FServer.error();
    }
    void TearDown() override { closeWindow(); }

    // The hint as the status tick leaves it.
    QString hint()
    {
        form->Timer_StatTimer();
        return form->Panel_Stat->toolTip();
    }

    testing_support::SoundServer FServer;
};

// While the server is gone the hint says so instead of naming the track,
// which plays on; once the server is back the hint names the track again.
TEST_F(FormOnServer, StatePanelHintSaysWhileTheServerIsGone)
{
    TForm1& f = make();
    f.player().AddFiles({track("song.wav", 30.0)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.player().GetPosition() > 200; }, 5000)) << "the track did not play";
    EXPECT_EQ(hint(), "song");

    FServer.kill();
    const QString gone = QStringLiteral("サウンドサーバーに接続できません");
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint() == gone; }, 5000)) << "the hint reads " << hint().toStdString();
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);

    ASSERT_TRUE(FServer.restart()) << FServer.error();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint() == "song"; }, 5000)) << "the hint reads " << hint().toStdString();
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
}

}  // namespace
