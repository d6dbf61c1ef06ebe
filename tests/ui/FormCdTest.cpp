// Audio CDs added through the window, from a cue/bin image the test makes
// as the drive: on the command line, dropped, and typed on "Drop URL"; the
// window keeps answering while the disc is read, and an image whose data
// is a pipe adds nothing whichever way it comes. And the WAV files a
// desktop file system shows for a mounted disc, which play as any WAV.

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include "CdImage.h"
#include "PlaylistPanelFixture.h"
#include "RunEventsUntil.h"
#include "base/CdAddress.h"
#include "ui/AddressDlg.h"

namespace {

using testing_support::CdTrack;

const std::vector<CdTrack> kDisc{
    {440.0, 0.25, 150, false, "Ann Example", "First Light"},
    {1000.0, 0.5, 75, false, "Ann Example", "Second Wind"},
    {0.0, 0.0, 90, true},
};

class CdTest : public PanelTest {
protected:
    CdTest() : cue(QString::fromStdString(testing_support::writeCdImage(dir.path().string(), kDisc)))
    {
        lib.SetConfigString(snd::CONFIG_CD_DEVICE, cue.toStdString());
    }

    QStringList tracks() const { return {CdAddressOf(cue, 1), CdAddressOf(cue, 2)}; }
    bool waitForAdds(int limitMs = 10000)
    {
        return testing_support::runEventsUntil([this] { return !form->player().AddsPending(); }, limitMs);
    }
    bool dropText(const QString& text)
    {
        QMimeData mime;
        mime.setText(text + QStringLiteral("\r\n"));
        return drop(form->pnlUrl, &mime);
    }
    bool dropUrls(const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        return drop(form.get(), &mime);
    }
    static bool dialogShown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(widget) && widget->isVisible())
                return true;
        }
        return false;
    }

    const QString cue;
};

class CdRoute;

struct Route {
    const char* name;
    std::function<void(CdRoute&)> add;
};

std::ostream& operator<<(std::ostream& os, const Route& r)
{
    return os << r.name;
}

class CdRoute : public CdTest, public ::testing::WithParamInterface<Route> {
public:
    using CdTest::cue;
    using CdTest::dropText;
    using CdTest::dropUrls;
    using CdTest::shown;
};

TEST_P(CdRoute, AddsTheDiscsAudioTracksAndPlaysTheFirst)
{
    GetParam().add(*this);
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), tracks());
    EXPECT_EQ(titles(), QStringList({"Ann Example - First Light", "Ann Example - Second Wind"}));
    EXPECT_EQ(lines(), titles());
    EXPECT_EQ(form->player().Playlist->Lengths, QStringList({"2", "1"}));
    EXPECT_EQ(form->player().GetFileName(), tracks().at(0));
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    EXPECT_FALSE(dialogShown());
}

// A pipe no one writes to as the image's data: the add is over, and adds
// nothing.
TEST_P(CdRoute, ImageOnAPipeAddsNothing)
{
    std::filesystem::remove(dir.file("disc.bin"));
    ASSERT_EQ(::mkfifo(dir.file("disc.bin").c_str(), 0600), 0);
    GetParam().add(*this);
    ASSERT_TRUE(waitForAdds()) << "the add waited on the pipe";
    EXPECT_TRUE(files().isEmpty());
    EXPECT_FALSE(dialogShown());
}

INSTANTIATE_TEST_SUITE_P(
    Routes, CdRoute,
    ::testing::Values(Route{"CommandLine", [](CdRoute& t) { t.shown({QStringLiteral("cdda://")}); }},
                      Route{"CommandLineDriveByPath", [](CdRoute& t) { t.shown({QStringLiteral("cdda://") + t.cue}); }},
                      Route{"Dropped",
                            [](CdRoute& t) {
                                t.shown();
                                ASSERT_TRUE(t.dropUrls({QUrl(CdAddressOf(t.cue, 0))}));
                            }},
                      Route{"TypedOnDropUrl",
                            [](CdRoute& t) {
                                t.shown();
                                ASSERT_TRUE(t.dropText(QStringLiteral("cdda://")));
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CdTest, TrackTypedOnDropUrlAddsThatTrack)
{
    shown();
    ASSERT_TRUE(dropText(CdAddressOf(cue, 2)));
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), QStringList({tracks().at(1)}));
}

TEST_F(CdTest, TrackTypedInTheAddressDialogAddsThatTrack)
{
    shown();
    whenModal<TAddressDlg>([this](TAddressDlg& dialog) {
        dialog.edAddress->setPlainText(QStringLiteral("  ") + CdAddressOf(cue, 2) + QStringLiteral("\n"));
        dialog.OKBtn->click();
    });
    form->pmOpenAddress->trigger();
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), QStringList({tracks().at(1)}));
}

// No drive there: nothing joins, the track playing plays on, no dialog.
TEST_F(CdTest, MissingDriveAddsNothingAndSaysNothing)
{
    shown();
    const QString playing = wav("playing.wav", 5.0);
    form->player().AddFiles({playing});
    for (const QString& name : {QStringLiteral("cdda://sr7"), QStringLiteral("cdda://sr7/2")}) {
        ASSERT_TRUE(dropText(name));
        ASSERT_TRUE(waitForAdds());
        EXPECT_EQ(files(), QStringList({playing}));
        EXPECT_EQ(form->player().GetFileName(), playing);
        EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
        EXPECT_FALSE(dialogShown());
    }
    form.reset();
    shown({QStringLiteral("/dev/sr7")});
    ASSERT_TRUE(waitForAdds());
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
}

// A disc taken out while its track plays (here its image loses its data)
// ends the track as a failed read, and the list goes on with the next.
TEST_F(CdTest, DiscTakenOutWhilePlayingMovesTheListOn)
{
    const int seconds = 60;
    const QString longCue = QString::fromStdString(
        testing_support::writeCdImage(dir.path().string(), {{440.0, 0.5, 75 * seconds}, {1000.0, 0.5, 75}}));
    TForm1& f = shown({CdAddressOf(longCue, 0)});
    ASSERT_TRUE(waitForAdds());
    ASSERT_EQ(f.player().GetCount(), 2);
    for (int t = 0; t < 5000 && f.player().Opening(); ++t)
        QThread::msleep(1);
    render(500);
    std::filesystem::resize_file(dir.file("disc.bin"), 0);
    const int endedAfter = renderUntilEnded(2 * seconds * 1000);
    ASSERT_GT(endedAfter, 0) << "the track never ended";
    EXPECT_LT(500 + endedAfter, seconds * 1000 * 3 / 4) << "ms played of the " << seconds << " s track";
    f.Timer_NextTimer();
    EXPECT_EQ(f.player().GetFileName(), CdAddressOf(longCue, 2));
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
}

// What a desktop file system shows for a mounted disc is a folder of WAV
// files: dropped, found in the dropped folder or given on the command line,
// they join as files and play.
TEST_F(CdTest, DesktopFileSystemTracksPlayAsWavFiles)
{
    const std::string folder = dir.file("gvfs/cdda:host=sr0");
    std::filesystem::create_directories(folder);
    testing_support::writeWav(folder + "/Track 3.wav", testing_support::sine(1000, 1.0, 44100, 2, 0.5), 44100, 2);
    const QString track = QString::fromStdString(folder + "/Track 3.wav");
    for (const std::function<void()>& add :
         std::vector<std::function<void()>>{[&] { shown({track}); },
                                            [&] {
                                                shown();
                                                ASSERT_TRUE(dropFiles({track}));
                                            },
                                            [&] {
                                                shown();
                                                ASSERT_TRUE(dropFiles({QString::fromStdString(folder)}));
                                            }}) {
        add();
        ASSERT_TRUE(waitForAdds());
        EXPECT_EQ(files(), QStringList({track}));
        EXPECT_EQ(titles(), QStringList({"Track 3"}));
        EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
        auto* output = static_cast<snd::ManualOutput*>(lib.output());
        EXPECT_NEAR(testing_support::amplitudeAt(output->render(22050), 1000), 0.5, 0.01);
        form.reset();
    }
}

}  // namespace
