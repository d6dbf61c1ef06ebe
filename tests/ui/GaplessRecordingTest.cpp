// Two tracks cut from one recording, played by the real window (offscreen)
// from its list into a private sound server, and what the server played
// recorded from its monitor: the recording is the continuous source, with
// nothing missing, repeated or overlapped where the tracks meet. Local WAV
// files, MP3 files lame made of each part, and the WAV files over http.

#include <atomic>
#include <cmath>
#include <thread>

#include <QLabel>
#include <QTest>

#include "Encoders.h"
#include "FormFixture.h"
#include "LoopbackServer.h"
#include "QtPrinters.h"
#include "SoundServer.h"

namespace {

constexpr int kRate = 44100;
constexpr int kMarker = 882;               // a 20 ms sweep near each end
constexpr int kLead = 8820;                // sine before the first: how a start is heard is not measured
constexpr int64_t kCut = 44100 + 12345;    // inside the sine, far from a zero crossing
constexpr int64_t kSecondMarker = 110000;  // where the second sweep begins
constexpr int64_t kTotal = kSecondMarker + kMarker + 4410;

// The continuous source: a 997 Hz sine with a sweep in it near each end;
// the cut falls between them. Stereo.
float sourceAt(int64_t i)
{
    const auto sweep = [](int64_t k) {
        const double t = double(k) / kRate;
        return 0.5 * std::sin(2.0 * M_PI * (2000.0 * t + 150000.0 * t * t));
    };
    if (i >= kLead && i < kLead + kMarker)
        return float(sweep(i - kLead));
    if (i >= kSecondMarker && i < kSecondMarker + kMarker)
        return float(sweep(i - kSecondMarker));
    return float(0.5 * std::sin(2.0 * M_PI * 997.0 * double(i) / kRate));
}

std::vector<float> source(int64_t from, int64_t to)
{
    std::vector<float> out;
    for (int64_t i = from; i < to; ++i) {
        out.push_back(sourceAt(i));
        out.push_back(sourceAt(i));
    }
    return out;
}

// Where the first sweep in [from, to) of channel 0 of rec starts: the
// first place that matches its shape well, refined to the best match
// there.
long findMarker(const std::vector<float>& rec, long from, long to)
{
    std::vector<float> sweep(kMarker);
    double energy = 0;
    for (int k = 0; k < kMarker; ++k) {
        sweep[size_t(k)] = sourceAt(kLead + k);
        energy += double(sweep[size_t(k)]) * sweep[size_t(k)];
    }
    const long frames = long(rec.size() / 2);
    const auto match = [&](long at) {
        double sum = 0;
        for (int k = 0; k < kMarker; ++k)
            sum += double(rec[size_t(at + k) * 2]) * sweep[size_t(k)];
        return sum;
    };
    const long end = std::min(to, frames - kMarker - 200);
    for (long at = std::max(0L, from); at < end; ++at) {
        if (match(at) < 0.6 * energy)
            continue;
        long best = at;
        for (long k = at; k < at + 200; ++k)
            if (match(k) > match(best))
                best = k;
        return best;
    }
    return -1;
}

enum class Served { LocalWav, LocalMp3, HttpWav };

struct RecordingCase {
    const char* name;
    Served served;
    double seamError;  // RMS against the source around the seam: the codec's own
};

void PrintTo(const RecordingCase& c, std::ostream* os)
{
    *os << c.name;
}

class GaplessRecording : public FormTest, public ::testing::WithParamInterface<RecordingCase> {
protected:
    GaplessRecording()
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

    testing_support::SoundServer FServer;
};

TEST_P(GaplessRecording, HearsTheContinuousSourceWhereTheTracksMeet)
{
    const RecordingCase& c = GetParam();
    std::optional<testing_support::ServedFolder> served;
    if (c.served == Served::HttpWav) {
        served.emplace();
        ASSERT_TRUE(served->server().running());
    }
    const std::filesystem::path folder = served ? served->root().path() : dir.path();
    const std::string a = (folder / "a.wav").string();
    const std::string b = (folder / "b.wav").string();
    testing_support::writeWav(a, source(0, kCut), kRate, 2, 16);
    testing_support::writeWav(b, source(kCut, kTotal), kRate, 2, 16);
    QStringList names;
    if (c.served == Served::LocalMp3) {
        ASSERT_TRUE(testing_support::lameEncode(a, dir.file("a.mp3"), {"-b", "256"})) << "lame is missing";
        ASSERT_TRUE(testing_support::lameEncode(b, dir.file("b.mp3"), {"-b", "256"}));
        names << QString::fromStdString(dir.file("a.mp3")) << QString::fromStdString(dir.file("b.mp3"));
    } else if (served) {
        names << QString::fromStdString(served->server().url("files/a.wav"))
              << QString::fromStdString(served->server().url("files/b.wav"));
    } else {
        names << QString::fromStdString(a) << QString::fromStdString(b);
    }

    TForm1& f = make();
    std::vector<float> rec;
    std::atomic<bool> recorded{false};
    std::thread recorder([&] {
        rec = FServer.record(std::chrono::milliseconds(6000));
        recorded = true;
    });
    QTest::qWait(300);
    f.player().AddFiles(names);
    // The window moves on to the second track within a tick of the first
    // one's end (and after it, to the first again).
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.player().CurrentIndex == 1; }, 4000)) << "never moved on";
    EXPECT_EQ(f.player().GetFileName(), names[1]);
    EXPECT_EQ(f.player().State, TAudioEngine::kStatePlaying);
    // The state panel and the strip follow within a tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Panel_Stat->text() == "Play" && f.Panel_Stat->toolTip() == "b"; }, 300))
        << f.Panel_Stat->text().toStdString() << " / " << f.Panel_Stat->toolTip().toStdString();
    while (!recorded)
        QTest::qWait(50);
    recorder.join();

    ASSERT_GT(rec.size(), size_t(kTotal) * 2) << "the recording is short";
    const long first = findMarker(rec, 0, long(rec.size() / 2) - long(kSecondMarker));
    ASSERT_GE(first, 0) << "the first sweep was not heard";
    const long second = findMarker(rec, first + long(kCut - kLead), first + long(kSecondMarker - kLead) + 4410);
    ASSERT_GE(second, 0) << "the second sweep was not heard";
    // The frames between the sweeps: every one of the source's, no more.
    EXPECT_EQ(second - first, long(kSecondMarker - kLead)) << "frames missing (less) or repeated (more) at the seam";

    // Around the seam the recording is the source, within the codec's own
    // error, at the gain the server plays at.
    const auto want = source(0, kTotal);
    double num = 0, den = 0;
    const long zero = first - kLead;  // where the source's first frame would be
    for (long i = kLead; i < long(kCut) - 4410; ++i) {
        num += double(rec[size_t(zero + i) * 2]) * want[size_t(i) * 2];
        den += double(want[size_t(i) * 2]) * want[size_t(i) * 2];
    }
    const double gain = num / den;
    EXPECT_NEAR(gain, 1.0, 0.05);
    double sum = 0, worst = 0;
    for (long i = long(kCut) - 441; i < long(kCut) + 441; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            const double d = rec[size_t(zero + i) * 2 + size_t(ch)] - gain * want[size_t(i) * 2 + size_t(ch)];
            sum += d * d;
            worst = std::max(worst, std::fabs(d));
        }
    }
    const double rms = std::sqrt(sum / (2 * 882));
    EXPECT_LT(rms, c.seamError) << "the seam differs from the source (worst frame off by " << worst << ")";
    RecordProperty("seamRms", std::to_string(rms));
}

INSTANTIATE_TEST_SUITE_P(Pairs, GaplessRecording,
                         ::testing::Values(RecordingCase{"LocalWav", Served::LocalWav, 0.001},
                                           RecordingCase{"LocalMp3", Served::LocalMp3, 0.03},
                                           RecordingCase{"HttpWav", Served::HttpWav, 0.001}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
