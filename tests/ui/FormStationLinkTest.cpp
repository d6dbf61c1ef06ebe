// Station links added through the window: fetched from a real server on
// loopback while the window keeps answering, then joined in the order given.

#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <optional>

#include "LoopbackServer.h"
#include "PlaylistPanelFixture.h"
#include "RawServer.h"
#include "ResidentMemory.h"
#include "RunEventsUntil.h"

namespace {

using testing_support::LoopbackServer;

class LinkTest : public PanelTest {
protected:
    static void SetUpTestSuite() { served.emplace(); }
    static void TearDownTestSuite() { served.reset(); }
    void SetUp() override { ASSERT_TRUE(served->server().running()) << "the test server did not start"; }

    static QString url(const std::string& path) { return QString::fromStdString(served->server().url(path)); }

    // A list of three at files/radio/NAME: a relative entry, an address and
    // a local file; returns its link. entries() are what it reads as.
    QString threeList(const std::string& name)
    {
        local = wav("local.wav");
        testing_support::writeFile(served->root().file(name),
                                   "[playlist]\nFile1=a.mp3\nFile2=" + served->server().url("files/b.ogg")
                                       + "\nFile3=" + local.toStdString() + "\nNumberOfEntries=3\n");
        return url("files/radio/" + name);
    }
    QStringList entries() const { return {url("files/radio/a.mp3"), url("files/b.ogg"), local}; }

    // Runs the event loop until no add waits for its links, noting the
    // longest time the loop was held; false after limitMs.
    bool waitForAdds(int limitMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        longestGapMs = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, clock.elapsed() - last);
            last = clock.elapsed();
        });
        tick.start(10);
        return testing_support::runEventsUntil([&] { return !form->player().AddsPending(); }, int(limitMs));
    }
    static bool dialogShown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(widget) && widget->isVisible())
                return true;
        }
        return false;
    }
    bool dropLinks(const QList<QUrl>& urls)
    {
        QMimeData mime;
        mime.setUrls(urls);
        return drop(form->pnlUrl, &mime);
    }

    QString local;
    qint64 longestGapMs = 0;
    static inline std::optional<testing_support::ServedFolder> served;
};

TEST_F(LinkTest, DroppedLinkJoinsBetweenTheTracksDroppedWithIt)
{
    shown();
    const QString before = wav("before.wav");
    const QString after = wav("after.wav");
    const QString link = threeList("three.pls");
    ASSERT_TRUE(dropLinks({fileUrl(before), QUrl(link), fileUrl(after)}));
    EXPECT_TRUE(files().isEmpty()) << "the add joins whole, once its link is read";
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), QStringList({before}) + entries() + QStringList({after}));
    EXPECT_EQ(lines(), titles());
    EXPECT_EQ(titles().at(1), "a");
    EXPECT_EQ(form->player().CurrentIndex, 0);
    EXPECT_EQ(form->player().GetFileName(), before);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
}

// Every way a link arrives; a playlist on disk that names one reads it in
// its place.
class LinkRoute;

struct RouteCase {
    const char* name;
    // Adds the link; sets expected when more than the link's entries join.
    std::function<void(LinkRoute&, const QString& link, QStringList& expected)> add;
};

std::ostream& operator<<(std::ostream& os, const RouteCase& c)
{
    return os << c.name;
}

class LinkRoute : public LinkTest, public ::testing::WithParamInterface<RouteCase> {
public:
    using LinkTest::dropFiles;
    using LinkTest::entries;
    using LinkTest::shown;
    using LinkTest::textFile;
    using LinkTest::wav;
    QMimeData* text(const QString& link)
    {
        FMime.setText(link + QStringLiteral("\r\n"));
        return &FMime;
    }
    bool dropText(const QString& link) { return drop(form->pnlUrl, text(link)); }

private:
    QMimeData FMime;
};

TEST_P(LinkRoute, AddsTheEntriesOfTheLink)
{
    QStringList expected;
    const QString link = threeList("route.pls");
    GetParam().add(*this, link, expected);
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), expected.isEmpty() ? entries() : expected);
    EXPECT_EQ(lines(), titles());
    EXPECT_EQ(form->player().GetFileName(), files().value(0));
}

INSTANTIATE_TEST_SUITE_P(
    Routes, LinkRoute,
    ::testing::Values(
        RouteCase{"TypedOnDropUrl",
                  [](LinkRoute& t, const QString& link, QStringList&) {
                      t.shown();
                      ASSERT_TRUE(t.dropText(link));
                  }},
        RouteCase{"CommandLine", [](LinkRoute& t, const QString& link, QStringList&) { t.shown({link}); }},
        RouteCase{"InsideAPlaylistOnDisk",
                  [](LinkRoute& t, const QString& link, QStringList& expected) {
                      t.shown();
                      const QString track = t.wav("t.wav");
                      expected = QStringList{track} + t.entries() + QStringList{track};
                      ASSERT_TRUE(t.dropFiles({t.textFile("disk.m3u", "t.wav\n" + link.toStdString() + "\nt.wav\n")}));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Audio served under each playlist name: one stream entry, which the
// engine opens as any address.
class AudioLink : public LinkTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AudioLink, IsOneStreamEntryThatPlays)
{
    shown();
    const std::string name = std::string("tone.") + GetParam();
    testing_support::writeFile(served->root().file(name),
                               testing_support::readFile(testing_support::dataFile("tone.mp3")));
    const QString link = url("live/" + name);
    ASSERT_TRUE(dropLinks({QUrl(link)}));
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), QStringList({link}));
    EXPECT_EQ(titles(), QStringList({"tone"}));
    QElapsedTimer clock;
    clock.start();
    while (form->player().Opening() && clock.elapsed() < 5000) {
        render(10);
        QThread::msleep(5);
    }
    EXPECT_FALSE(form->player().Opening());
    render(500);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying) << "the stream did not open";
}

INSTANTIATE_TEST_SUITE_P(Names, AudioLink, ::testing::Values("m3u", "pls", "m3u8"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(LinkTest, LinkThatIsNotFoundAddsNothingAndSaysNothing)
{
    shown();
    const QString playing = wav("playing.wav", 5.0);
    form->player().AddFiles({playing});
    ASSERT_TRUE(dropLinks({QUrl(url("files/radio/none.pls"))}));
    ASSERT_TRUE(waitForAdds());
    EXPECT_EQ(files(), QStringList({playing}));
    EXPECT_FALSE(dialogShown());
    EXPECT_EQ(form->player().GetFileName(), playing);
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
}

// A .m3u8 link whose list is a live stream's joins as one stream entry; when
// the stream's own playlist, asked for next, never ends, the open gives it
// up at the limits of a playlist and the list moves on.
TEST_F(LinkTest, LiveLinkWhosePlaylistNeverEndsMovesOnToTheNextEntry)
{
    shown();
    testing_support::writeFile(served->root().file("endless.m3u8"),
                               "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nsegment0.ts\n");
    const QString link = url("endlesshls/endless.m3u8?once=endless-link");
    const QString after = wav("after.wav", 5.0);
    ASSERT_TRUE(dropLinks({QUrl(link), fileUrl(after)}));
    ASSERT_TRUE(waitForAdds());
    ASSERT_EQ(files(), QStringList({link, after}));
    // The window's ticks: the end watch every 10 ms, the next-track tick
    // every 250 ms, with the memory looked at meanwhile.
    const int64_t before = testing_support::residentKb();
    int64_t grown = 0;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; form->player().CurrentIndex == 0 && clock.elapsed() < 20000 && grown < (256 << 10); ++n) {
        render(10);
        if (n % 25 == 0)
            form->Timer_NextTimer();
        grown = std::max(grown, testing_support::residentKb() - before);
        QThread::msleep(2);
    }
    EXPECT_LT(grown, 256 << 10) << "kB the open took: its memory ran away";
    EXPECT_EQ(form->player().GetFileName(), after) << "the list did not move on";
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
}

// A server that never sends the list, and one that sends it slowly: the
// window keeps answering meanwhile.
struct WaitCase {
    const char* name;
    const char* path;
    int entries;
    int atLeastMs;  // how long the add waits
};

std::ostream& operator<<(std::ostream& os, const WaitCase& c)
{
    return os << c.name;
}

class LinkWait : public LinkTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(LinkWait, WindowKeepsAnswering)
{
    shown();
    threeList("slow.pls");
    ASSERT_TRUE(dropLinks({QUrl(url(GetParam().path))}));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitForAdds());
    EXPECT_GE(clock.elapsed(), GetParam().atLeastMs);
    EXPECT_EQ(files().size(), GetParam().entries);
    EXPECT_FALSE(dialogShown());
    // A generous bound: holding the window for the fetch would be 5 s.
    EXPECT_LT(longestGapMs, 1000) << "the event loop was held";
}

INSTANTIATE_TEST_SUITE_P(Servers, LinkWait,
                         ::testing::Values(WaitCase{"Silent", "stall/slow.pls", 0, 4500},
                                           WaitCase{"Slow", "slow/radio/slow.pls?rate=100", 3, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuitWay {
    const char* name;
    std::function<void(TForm1&)> quit;
};

std::ostream& operator<<(std::ostream& os, const QuitWay& c)
{
    return os << c.name;
}

class QuitWhileFetching : public LinkTest, public ::testing::WithParamInterface<QuitWay> {};

TEST_P(QuitWhileFetching, QuitsAtOnceAndAddsNothing)
{
    shown();
    testing_support::RawServer silent;
    ASSERT_TRUE(dropLinks({QUrl(QString::fromStdString(silent.url("list.pls")))}));
    QElapsedTimer clock;
    clock.start();
    while (silent.connections() == 0 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(silent.connections(), 0);
    clock.restart();
    GetParam().quit(*form);
    EXPECT_LT(clock.elapsed(), 1000) << "quitting waited on the server";
    EXPECT_TRUE(form->Quitting());
    EXPECT_FALSE(form->player().AddsPending());
    EXPECT_TRUE(silent.allClosedWithin(2000)) << "the download was not interrupted";
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_TRUE(files().isEmpty());
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
}

INSTANTIATE_TEST_SUITE_P(Ways, QuitWhileFetching,
                         ::testing::Values(QuitWay{"Menu", [](TForm1& f) { f.pmSyuryo->trigger(); }},
                                           QuitWay{"CloseBox", [](TForm1& f) { f.close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
