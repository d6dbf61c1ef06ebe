// Station links fetched from a real server on loopback into the entries
// they stand for, and the player's adds that wait for them.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "RawServer.h"
#include "RunEventsUntil.h"
#include "TestFiles.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/AudioObject.h"
#include "playlist/StationLinks.h"

namespace {

using testing_support::LoopbackServer;

using testing_support::runEventsUntil;

// Links served by a real server: "@/" in bodies and entries stands for the
// server's root address, "~/" for a local folder whose local.wav exists.
struct FetchCase {
    // Ends up as the suffix of the test's name through the lambda at the instantiation, so it has
    // to be unique among the cases and made of letters, digits and underscores.
    const char* name;
    // Empty when the case serves no file of its own: serve() then writes nothing, as for
    // "NotFound".
    const char* file;  // written into the server's folder
    std::string body;
    // Need not match where the file lies: serve() writes the file under its bare name, and
    // relative entries are expected to resolve against this path. For "files/radio/three.pls" the
    // entry a.mp3 becomes files/radio/a.mp3.
    const char* path;  // fetched, below the server's root
    std::vector<std::string> entries;
};

std::string mp3Bytes()
{
    return testing_support::readFile(testing_support::dataFile("tone.mp3"));
}

// Fetches the links and waits for what they read as.
std::optional<std::vector<TPlaylist>> fetchLinks(const QStringList& links, int openMs = 5000)
{
    // Stays empty until the callback runs, so a caller can tell a fetch that never finished from
    // one that read nothing. It is declared before the fetch that writes to it by reference, and
    // so outlives it.
    std::optional<std::vector<TPlaylist>> read;
    snd::NetOptions options;
    options.connectMs = openMs;
    StationLinks fetching(links, options, [&read](std::vector<TPlaylist> lists) { read = std::move(lists); });
    // The wait is longer than the fetch's own limit, 15000 ms for the default 5000, so that a
    // fetch ending at its limit still reports before the wait gives up.
    runEventsUntil([&read] { return read.has_value(); }, openMs + 10000);
    return read;
}

// The server is shared by the tests of one suite, while the local folder is new for each test. The
// fixture also carries TEST_F tests and PlayerLinks, which have no parameter and must not call
// GetParam().
class Fetch : public ::testing::TestWithParam<FetchCase> {
protected:
    // Runs once per suite, so files served by one test are still there for the next one in that
    // suite. Tests that must find a file missing need a name no other test writes.
    static void SetUpTestSuite() { served.emplace(); }
    static void TearDownTestSuite() { served.reset(); }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the bodies can use the server
        // without asking again.
        ASSERT_TRUE(served->server().running()) << "the test server did not start";
        testing_support::writeFile(local.file("local.wav"), "");
    }

    std::string expand(std::string text) const
    {
        // The slash belongs to the mark and is replaced with it, which is why the local folder
        // gets one appended.
        for (const auto& [mark, by] : {std::pair<std::string, std::string>{"@/", served->server().url("")},
                                       std::pair<std::string, std::string>{"~/", local.path().string() + "/"}}) {
            // The search goes on behind the text just put in, so a replacement that contained the
            // mark itself could not loop for ever.
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
                text.replace(at, mark.size(), by);
        }
        return text;
    }
    void serve(const FetchCase& c) const
    {
        // The body is expanded only now because the server's address is not known when the cases
        // are built.
        if (*c.file)
            testing_support::writeFile(served->root().file(c.file), expand(c.body));
    }
    QStringList expected(const FetchCase& c) const
    {
        // Entries go through the same expansion as the served body, so both sides name the same
        // server and folder. A case without entries expects an empty list.
        QStringList out;
        for (const std::string& entry : c.entries)
            out << QString::fromStdString(expand(entry));
        return out;
    }
    static std::optional<std::vector<TPlaylist>> fetch(const QStringList& links, int openMs = 5000)
    {
        return fetchLinks(links, openMs);
    }

    testing_support::TempDir local;
    // Optional, so that the server starts and stops with the suite and not with the program.
    static inline std::optional<testing_support::ServedFolder> served;
};

// GoogleTest prints the parameter with this in its messages. The name stands in for the whole
// case, whose body can be over a megabyte.
std::ostream& operator<<(std::ostream& os, const FetchCase& c)
{
    return os << c.name;
}

TEST_P(Fetch, ReadsTheLinkAsItsEntries)
{
    const FetchCase& c = GetParam();
    serve(c);
    const QString address = QString::fromStdString(served->server().url(c.path));
    const auto read = fetch({address});
    // Fatal, since the lines below look into the optional.
    ASSERT_TRUE(read) << "never finished";
    // One list comes back per link even when nothing could be read: "NotFound" gives one empty
    // list, not none.
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->front().Files, expected(c));
}

// One entry relative to the list, one with a full address on the server and one local path. Only
// the first depends on where the list was found, so the cases differ in what a.mp3 resolves to.
const std::string kThree = "[playlist]\nFile1=a.mp3\nFile2=@/files/b.ogg\nFile3=~/local.wav\nNumberOfEntries=3\n";

// Three outcomes are told apart. A readable list gives its entries, resolved against the address
// finally reached: redirect/files/moved.pls leads to files/a.mp3. A link that turns out to be the
// stream itself, audio bytes or an HLS list with its EXT-X tags, gives the link as the single
// entry. A missing, empty or oversized list (1100005 bytes here), or a redirect to a local file,
// gives no entries. Lists named inside a list stay entries and are not opened.
INSTANTIATE_TEST_SUITE_P(
    Links, Fetch,
    ::testing::Values(
        FetchCase{"PlsOfThree",
                  "three.pls",
                  kThree,
                  "files/radio/three.pls",
                  {"@/files/radio/a.mp3", "@/files/b.ogg", "~/local.wav"}},
        FetchCase{"EntriesRelativeToWhereARedirectLed",
                  "moved.pls",
                  kThree,
                  "redirect/files/moved.pls",
                  {"@/files/a.mp3", "@/files/b.ogg", "~/local.wav"}},
        // As HTTP/1.0 answers: no length, closed at its end, which is the list's end.
        FetchCase{"WithoutALength",
                  "close.pls",
                  kThree,
                  "close/close.pls",
                  {"@/close/a.mp3", "@/files/b.ogg", "~/local.wav"}},
        FetchCase{"NotFound", "", "", "files/radio/none.pls", {}},
        FetchCase{"Empty", "empty.pls", "", "files/empty.pls", {}},
        FetchCase{"AudioUnderAPlaylistName", "tone.m3u", mp3Bytes(), "live/tone.m3u", {"@/live/tone.m3u"}},
        FetchCase{"LiveList",
                  "hls.m3u8",
                  "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg1.ts\nseg2.ts\n",
                  "files/hls.m3u8",
                  {"@/files/hls.m3u8"}},
        FetchCase{"ListsInsideAreKept",
                  "outer.m3u",
                  "#EXTM3U\ninner.pls\n@/files/three.pls\nc.mp3\n",
                  "files/outer.m3u",
                  {"@/files/inner.pls", "@/files/three.pls", "@/files/c.mp3"}},
        FetchCase{"LargerThanAMegabyte", "big.m3u", std::string(1100000, 'a') + ".mp3\n", "files/big.m3u", {}},
        FetchCase{"RedirectedToALocalFile", "", "", "tofile", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fetch, ManyLinksComeBackInTheOrderGiven)
{
    serve(FetchCase{"", "order.pls", kThree, "", {}});
    serve(FetchCase{"", "one.m3u", "x.mp3\n", "", {}});
    // The slow link comes first, so results lined up as they finish would not begin with its 3.
    // The same address also appears twice, and each occurrence must keep its own place.
    const QStringList links{QString::fromStdString(served->server().url("slow/order.pls?rate=400")),
                            QString::fromStdString(served->server().url("files/missing.m3u")),
                            QString::fromStdString(served->server().url("files/one.m3u")),
                            QString::fromStdString(served->server().url("files/order.pls")),
                            QString::fromStdString(served->server().url("files/missing.pls")),
                            QString::fromStdString(served->server().url("files/one.m3u"))};
    const auto read = fetch(links);
    ASSERT_TRUE(read) << "never finished";
    std::vector<int> counts;
    for (const TPlaylist& list : *read)
        counts.push_back(list.Count());
    // The missing lists hold their places with a count of 0, so a result can be matched to its
    // link by index.
    EXPECT_EQ(counts, std::vector<int>({3, 0, 1, 3, 0, 1}));
    EXPECT_EQ(read->at(2).GetFile(0), QString::fromStdString(served->server().url("files/x.mp3")));
}

TEST_F(Fetch, ASilentServerReadsAsNothingAtTheOpenLimit)
{
    QElapsedTimer clock;
    clock.start();
    const auto read = fetch({QString::fromStdString(served->server().url("stall/list.pls"))}, 1000);
    ASSERT_TRUE(read) << "never finished";
    EXPECT_EQ(read->front().Count(), 0);
    // The lower bound leaves 100 ms of slack below the 1000 ms limit for coarse timers. It shows
    // that the fetch really waited for the limit and did not fail early.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 4000) << "the limit is for the whole fetch";
}

TEST_F(Fetch, GivingUpClosesTheConnectionAtOnce)
{
    testing_support::RawServer silent;
    bool done = false;
    // Held by pointer so that the test can destroy it in the middle of the fetch.
    auto fetching = std::make_unique<StationLinks>(QStringList{QString::fromStdString(silent.url("list.pls"))},
                                                   snd::NetOptions{}, [&done](std::vector<TPlaylist>) { done = true; });
    // Without an open connection the reset below would have nothing to close, and the test would
    // pass without testing anything.
    ASSERT_TRUE(runEventsUntil([&] { return silent.connections() > 0; }, 5000));
    QElapsedTimer clock;
    clock.start();
    fetching.reset();
    EXPECT_LT(clock.elapsed(), 1000) << "giving up waited on the server";
    EXPECT_TRUE(silent.allClosedWithin(2000));
    // The condition is never true, so events run for the full 100 ms and a callback still queued
    // would get its chance to arrive.
    runEventsUntil([] { return false; }, 100);
    EXPECT_FALSE(done);
}

// A link's list is a document, not a stream: asked for once, also when its
// server closes it without a length or it is larger than a list can be.
class LinkRequests : public ::testing::TestWithParam<const char*> {};

TEST_P(LinkRequests, AreOnePerLink)
{
    testing_support::TempDir root;
    testing_support::writeFile(root.file("list.pls"), kThree);
    testing_support::writeFile(root.file("big.m3u"), std::string(1100000, 'a') + ".mp3\n");
    const std::string log = root.file("requests.log");
    // A server of its own, so that the log holds this fetch's requests and no other test's.
    const auto server = LoopbackServer::http(root.path().string(), log);
    ASSERT_TRUE(server.running()) << "the test server did not start";
    ASSERT_TRUE(fetchLinks({QString::fromStdString(server.url(GetParam()))})) << "never finished";
    // The whole log is compared, so a second request for the same link would show as an extra
    // line.
    EXPECT_EQ(testing_support::readFile(log), "/" + std::string(GetParam()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Links, LinkRequests, ::testing::Values("close/list.pls", "files/big.m3u"));

// A list may name as many entries as any list read over the network: one
// more, and it is none, however small its body (every entry costs memory,
// a long address many times over).
struct EntryCountCase {
    const char* name;
    bool pls;
    // How many entries are written into the body; the next field is how many must come back,
    // either the same number or 0.
    int entries;
    int read;
};

std::ostream& operator<<(std::ostream& os, const EntryCountCase& c)
{
    return os << c.name;
}

class LinkEntryCount : public ::testing::TestWithParam<EntryCountCase> {};

TEST_P(LinkEntryCount, IsBounded)
{
    const EntryCountCase& c = GetParam();
    std::string body = c.pls ? "[playlist]\n" : "#EXTM3U\n";
    for (int i = 1; i <= c.entries; ++i) {
        const std::string n = std::to_string(i);
        // For i = 2 this adds "File2=e2.mp3" to a PLS, or an #EXTINF line followed by "e2.mp3" to
        // an M3U.
        body += c.pls ? "File" + n + "=e" + n + ".mp3\n" : "#EXTINF:1,\ne" + n + ".mp3\n";
    }
    if (c.pls)
        body += "NumberOfEntries=" + std::to_string(c.entries) + "\n";
    // The body has to stay below the byte limit, or a refusal could come from its size and not
    // from the number of entries.
    ASSERT_LT(int64_t(body.size()), StationLinks::kMaxBytes);
    const QString address = c.pls ? "http://h/radio/list.pls" : "http://h/radio/list.m3u";
    // Reads the bytes directly, without a server; the address serves as the base for the relative
    // entries.
    const TPlaylist list = StationLinks::readBody(address, QByteArray::fromStdString(body));
    ASSERT_EQ(list.Count(), c.read);
    // With no entries expected there is no last one to look at, and the index would be -1.
    if (c.read > 0) {
        EXPECT_EQ(list.GetFile(c.read - 1), "http://h/radio/e" + QString::number(c.read) + ".mp3");
    }
}

// Taken from the meter itself, so the cases follow the limit if it changes.
constexpr int kMost = snd::PlaylistMeter::kMaxEntries;

// One entry past the limit empties the whole list; it is not cut down to the first kMost entries.
INSTANTIATE_TEST_SUITE_P(Lists, LinkEntryCount,
                         ::testing::Values(EntryCountCase{"PlsAtTheLimit", true, kMost, kMost},
                                           EntryCountCase{"PlsPastIt", true, kMost + 1, 0},
                                           EntryCountCase{"M3uAtTheLimit", false, kMost, kMost},
                                           EntryCountCase{"M3uPastIt", false, kMost + 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The player: an add waiting for its links holds back the adds after it.
class PlayerLinks : public Fetch {
protected:
    // The player is given a pointer to the library, so the library has to be declared first:
    // members are built in that order and destroyed in reverse.
    PlayerLinks() : lib(snd::manualOutputFactory()), player(nullptr, &lib) {}

    QString track(const std::string& name)
    {
        const std::string path = local.file(name);
        testing_support::writeWav(path, testing_support::sine(440, 0.1, 44100, 2, 0.3), 44100, 2);
        return QString::fromStdString(path);
    }

    snd::SoundLibrary lib;
    TAudioObject player;
};

TEST_F(PlayerLinks, AddsJoinInTheOrderTheyWereMade)
{
    serve(FetchCase{"", "first.m3u", "a.mp3\nb.mp3\n", "", {}});
    const QString before = track("before.wav");
    const QString later = track("later.wav");
    int added = 0;
    player.OnAdded = [&added] { ++added; };
    player.AddFiles({before, QString::fromStdString(served->server().url("slow/first.m3u?rate=40"))});
    player.AddFiles({later});
    // Not even the local file of the first add has joined: an add goes in whole, once all its
    // links are read.
    EXPECT_EQ(player.GetCount(), 0) << "an add joined before the link of the one made earlier was read";
    ASSERT_TRUE(runEventsUntil([&] { return !player.AddsPending(); }, 10000));
    EXPECT_EQ(player.Playlist->Files, QStringList({before, QString::fromStdString(served->server().url("slow/a.mp3")),
                                                   QString::fromStdString(served->server().url("slow/b.mp3")), later}));
    // Two adds went in, yet the callback is expected once, not once per add or per entry.
    EXPECT_EQ(added, 1);
    EXPECT_EQ(player.GetFileName(), later) << "each add plays its first entry, the last add last";
    EXPECT_EQ(player.CurrentIndex, 3);
}

TEST_F(PlayerLinks, AbandonedAddsJoinNothing)
{
    player.AddFiles({QString::fromStdString(served->server().url("stall/list.pls")), track("a.wav")});
    // Has no link of its own and waits only because of the add before it, so abandoning must drop
    // both.
    player.AddFiles({track("b.wav")});
    player.AbandonAdds();
    EXPECT_FALSE(player.AddsPending());
    // Leaves time for a late answer to add something, which it must not.
    runEventsUntil([] { return false; }, 200);
    EXPECT_EQ(player.GetCount(), 0);
    EXPECT_EQ(player.State, TAudioEngine::kStateStopped);
}

}  // namespace
