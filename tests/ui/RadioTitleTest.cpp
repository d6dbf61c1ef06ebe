// The song a radio station is playing, as the window shows it: after the
// entry's own title on the position strip and in the state panel's hint,
// decoded from whatever the server sent.

#include <QElapsedTimer>
#include <QLabel>

#include <chrono>
#include <optional>
#include <thread>

#include "FormFixture.h"
#include "LoopbackServer.h"

namespace {

using testing_support::hexBytes;
using testing_support::LoopbackServer;

class RadioTitles : public FormTest {
protected:
    static void SetUpTestSuite() { server.emplace(LoopbackServer::http()); }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override { ASSERT_TRUE(server && server->running()) << "the test server did not start"; }

    struct Shown {
        QString hint;
        qint64 ms;     // when it first showed
        QImage strip;  // the position strip then
    };

    // Plays in real time for up to ms, ticking the strip as the window's
    // timer does; each hint that differs from the one before is kept.
    std::vector<Shown> hintsWhilePlaying(int ms)
    {
        std::vector<Shown> hints;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            render(20);
            form->Timer_StatTimer();
            const QString hint = form->Panel_Stat->toolTip();
            if (hints.empty() || hints.back().hint != hint)
                hints.push_back({hint, clock.elapsed(), form->TrackPosBitmap().copy()});
        }
        return hints;
    }

    static inline std::optional<LoopbackServer> server;
};

// Three titles sent 2 s apart in UTF-8, CP932 and Latin-1, in blocks every
// 8192 bytes (1.8 s of this stream): each shows in turn within one block of
// the next, decoded, after the entry's title; the entry keeps its own.
TEST_F(RadioTitles, SongOnAirFollowsTheEntryTitle)
{
    const std::string titles = hexBytes("Artist - Song \xE2\x99\xAA") + "," + hexBytes("\x83\x65\x83\x58\x83\x67") + ","
                               + hexBytes("J\xFC"
                                          "rgen - Caf\xE9");
    const QString address = QString::fromStdString(server->url(
        "icy/tone-noxing.mp3?rate=4600&metaint=8192&every=2&name=" + hexBytes("Test FM") + "&titles=" + titles));
    shown({address});
    const auto hints = hintsWhilePlaying(8000);

    std::vector<QString> seen;
    std::vector<qint64> at;
    std::vector<QImage> strips;
    for (const Shown& shown : hints) {
        if (shown.hint.contains(QStringLiteral(" \u2014 "))) {
            seen.push_back(shown.hint);
            at.push_back(shown.ms);
            strips.push_back(shown.strip);
        }
    }
    const std::vector<QString> expected = {
        QStringLiteral("tone-noxing \u2014 Artist - Song \u266A"),
        QStringLiteral("tone-noxing \u2014 \u30C6\u30B9\u30C8"),
        QStringLiteral("tone-noxing \u2014 J\u00FCrgen - Caf\u00E9"),
    };
    EXPECT_EQ(seen, expected);
    for (size_t i = 1; i < at.size(); ++i)
        EXPECT_NEAR(double(at[i] - at[i - 1]), 2000.0, 1800.0) << "title " << i;
    // Each song redraws the strip with it.
    for (size_t i = 1; i < strips.size(); ++i)
        EXPECT_NE(strips[i], strips[i - 1]) << "title " << i;
    EXPECT_EQ(form->player().GetTrackTitle(0), QStringLiteral("tone-noxing"));
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
}

// An address whose last part is empty has no title of its own: the
// station's name stands in for it. An empty title clears the song.
TEST_F(RadioTitles, StationNameStandsInForAnEmptyTitle)
{
    const QString address =
        QString::fromStdString(server->url("icy/tone-noxing.mp3/rate=4600&metaint=4096&every=1.5&name="
                                           + hexBytes("Test FM") + "&titles=" + hexBytes("Song") + ",/"));
    shown({address});
    std::vector<QString> seen;
    for (const Shown& shown : hintsWhilePlaying(4500))
        seen.push_back(shown.hint);
    const std::vector<QString> expected = {QStringLiteral("Test FM \u2014 Song"), QStringLiteral("Test FM")};
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(std::vector<QString>(seen.end() - 2, seen.end()), expected);
}

}  // namespace
