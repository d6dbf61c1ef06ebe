// Equaliser presets in the options submenu: the built-in curves, the user's
// own across a restart, and curves of other players' files, heard at each
// band centre through the real engine; bad files change nothing and say why.

#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QTest>

#include "EqFiles.h"
#include "PlaylistPanelFixture.h"
#include "RunEventsUntil.h"
#include "presets/EqCurve.h"
#include "ui/WordDlg.h"

namespace {

using Gains = std::array<int, 10>;
using testing_support::writeFile;

// The formula, the tone files and the 441-frame blocks of capture() share this rate; if one of
// them differed, the expected and the measured levels would no longer belong to the same
// frequencies.
constexpr double kRate = 44100;
// Low enough to leave headroom: a band at +12 dB lifts 0.05 to about 0.2 of full scale, and
// neighbouring bands add to that.
constexpr double kToneAmplitude = 0.05;

// What the ten bands at these gains do to a tone of hz, worked out from the
// filters' transfer functions, not from what the engine renders: peaking
// bands 18 semitones wide, in series, so their decibels add up.
double bandsResponseDb(const Gains& gains, double hz)
{
    double db = 0;
    // One sample's delay at the tone's frequency. Putting it into a filter's transfer function
    // gives the steady-state gain for that tone.
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / kRate);
    for (size_t n = 0; n < gains.size(); ++n) {
        const double w0 = 2 * std::numbers::pi * kEqBandCentresHz[n] / kRate;
        // 18 semitones are 1.5 octaves. The factor w0 / sin(w0) makes up for the way a digital
        // filter's bandwidth shrinks towards half the sample rate.
        const double alpha = std::sin(w0) * std::sinh(std::numbers::ln2 / 2 * 1.5 * w0 / std::sin(w0));
        // Divided by 40, not 20, because a enters both numerator and denominator and the gain at
        // the centre is a squared: +12 dB gives a = 1.995 and a * a = 3.98, which is 12 dB again.
        const double a = std::pow(10.0, gains[n] / 40.0);
        const double c = -2 * std::cos(w0);
        // Neither polynomial is normalised, since a common factor cancels in the quotient. At 0 dB
        // a is 1, both are equal and the band adds nothing.
        const std::complex<double> num = (1 + alpha * a) + c * z1 + (1 - alpha * a) * z1 * z1;
        const std::complex<double> den = (1 + alpha / a) + c * z1 + (1 - alpha / a) * z1 * z1;
        db += 20 * std::log10(std::abs(num / den));
    }
    return db;
}

// Steps shared by the preset tests: write a file, import it and wait, then read the result from
// the sliders, the status hint or the rendered sound. The helpers that go through form need a
// window, so a test calls shown() first.
class PresetTest : public PanelTest {
protected:
    QString file(const std::string& name, const std::string& bytes)
    {
        writeFile(dir.file(name), bytes);
        return QString::fromStdString(dir.file(name));
    }

    // The sliders hold the gain with its sign turned: a value of -6 is +6 dB. Comparisons with the
    // engine's gains need the sign turned back here.
    Gains sliderGains() const
    {
        Gains gains{};
        for (size_t n = 0; n < gains.size(); ++n)
            gains[n] = -form->TrackBars[n]->value();
        return gains;
    }

    // Starts the import and runs the event loop until it is finished, for 10 seconds at most. A
    // timeout is recorded as a fatal failure but leaves only this helper, as ASSERT does in any
    // function the test calls.
    void import(const QString& path)
    {
        form->ImportEqPreset(path);
        ASSERT_TRUE(testing_support::runEventsUntil([&] { return !form->ImportingEqPreset(); }, 10000));
    }

    QString hint()
    {
        // The status tick is run by hand, so the tool tip is read after it and not whenever the
        // timer would next fire.
        form->Timer_StatTimer();
        return form->Panel_Stat->toolTip();
    }

    // Renders in blocks of 441 frames, 10 ms each, so 250 ms are 25 blocks. The check for a
    // track's end follows each block, because no timer is relied on while the loop runs.
    std::vector<float> capture(int ms)
    {
        auto* output = static_cast<snd::ManualOutput*>(lib.output());
        std::vector<float> out;
        for (int t = 0; t < ms; t += 10) {
            const std::vector<float> block = output->render(441);
            out.insert(out.end(), block.begin(), block.end());
            form->player().CheckTrackEnd();
        }
        return out;
    }

    // The level in dB of a tone at each band centre as the engine plays it.
    std::array<double, 10> levelsAtCentres()
    {
        std::array<double, 10> levels{};
        for (size_t n = 0; n < levels.size(); ++n) {
            const double hz = kEqBandCentresHz[n];
            const std::string path = dir.file("tone" + std::to_string(int(hz)) + ".wav");
            // The first call writes the tones and later calls play the same files, so two
            // measurements differ only by what the window was told in between. One second of tone
            // outlasts the 550 ms rendered below.
            if (!std::filesystem::exists(path))
                testing_support::writeWav(path, testing_support::sine(hz, 1.0, int(kRate), 2, kToneAmplitude),
                                          int(kRate), 2);
            form->player().Play(QString::fromStdString(path));
            // These samples are thrown away; measuring them would mix the change from the previous
            // tone into the level.
            capture(250);  // the glide and the filters settle
            // 300 ms hold 18 full periods even at 60 Hz, enough to tell the tone's own amplitude
            // from anything else in the sound.
            levels[n] = 20 * std::log10(testing_support::amplitudeAt(capture(300), hz));
        }
        return levels;
    }

    // Looks the action up by object name and gives nullptr if there is none. The numbers in these
    // names count from 0.
    QAction* item(const QString& name) const { return form->findChild<QAction*>(name); }
    QStringList menuTexts(QMenu* menu)
    {
        // The menu is never opened on screen, so the signal is sent by hand; whatever the window
        // fills in on it is then in place before the actions are read.
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                texts << a->text();
        return texts;
    }
};

// One preset file, the gains its import must set, and the change in level expected on top of the
// bands.
struct ImportCase {
    const char* name;
    std::string fileName;
    std::string bytes;
    Gains gains;
    // Turns ReplayGain on before anything is measured, for a file whose preamp needs that stage.
    bool replayGainOn;
    int preampHeardDb;  // what reaches the sound ahead of the bands
};

// GoogleTest finds this overload by the argument's type and prints the name in place of the file's
// raw bytes.
void PrintTo(const ImportCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImportedCurve : public PresetTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportedCurve, IsHeardAtEveryBandCentre)
{
    const ImportCase& c = GetParam();
    TForm1& f = shown();
    // Done before the flat measurement, so the mode itself is in both measurements and only the
    // imported preamp shows in the difference.
    if (c.replayGainOn) {
        PlayerOptions options = f.Options();
        options.replayGain = ReplayGainMode::Track;
        f.SetOptions(options);
    }
    // The reference level: subtracting it cancels the tone's amplitude and any fixed gain on the
    // way to the output.
    const std::array<double, 10> flat = levelsAtCentres();
    import(file(c.fileName, c.bytes));
    EXPECT_EQ(sliderGains(), c.gains) << hint().toStdString();
    EXPECT_EQ(f.player().EqGains(), c.gains);
    const std::array<double, 10> shaped = levelsAtCentres();
    for (size_t n = 0; n < flat.size(); ++n) {
        const double hz = kEqBandCentresHz[n];
        // The expected value is that of all ten bands at this frequency, since the skirts of
        // neighbouring bands reach the centre too. It is therefore not simply the slider's own
        // gain.
        EXPECT_NEAR(shaped[n] - flat[n], bandsResponseDb(c.gains, hz) + c.preampHeardDb, 1.0) << "at " << hz << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportedCurve,
    ::testing::Values(ImportCase{"Winamp Rock", "Rock.EQF", testing_support::winampEqf({testing_support::winampRock()}),
                                 testing_support::kWinampRockGains, false, 0},
                      ImportCase{"foobar2000", "mine.feq", testing_support::kFeqText, testing_support::kFeqGains, false,
                                 0},
                      // Its preamp of -6.5 dB goes to ReplayGain's, which is on.
                      ImportCase{"AutoEq", "Headphones GraphicEQ.txt", testing_support::kGraphicEqText,
                                 testing_support::kGraphicEqGains, true, -7}));

TEST_F(PresetTest, ImportedCurveBecomesAUserPresetNamedAfterItsFile)
{
    TForm1& f = shown();
    import(file("Rock.EQF", testing_support::winampEqf({testing_support::winampRock()})));
    EXPECT_EQ(f.EqPresetNames(), std::vector<QString>{QStringLiteral("Rock")});
    EXPECT_TRUE(hint().contains(QStringLiteral("「Rock」を読み込みました")));
    import(file("winamp.q1", testing_support::winampEqf({{"Bass", {0, 0, 10, 31, 31, 31, 31, 31, 31, 31}, 31},
                                                         { "",
                                                           {31, 31, 31, 31, 31, 31, 31, 31, 10, 0},
                                                           31 }})));
    // Earlier presets stay and new ones are appended. A curve in a library keeps its own name; the
    // unnamed second one takes the file's name and its place, \"winamp (2)\".
    EXPECT_EQ(f.EqPresetNames(),
              (std::vector<QString>{QStringLiteral("Rock"), QStringLiteral("Bass"), QStringLiteral("winamp (2)")}));
    // In the file 0 is +12 dB and 31 is flat. The fourth slider gets 2 dB although the fourth
    // value is 31, because the curve is read at this program's own band centres and not copied
    // band by band.
    EXPECT_EQ(sliderGains(), (Gains{12, 12, 10, 2, 0, 0, 0, 0, 0, 0})) << "the library's first curve";
    EXPECT_TRUE(hint().contains(QStringLiteral("2 個のうち 2 個")));
}

// A library as large as the size cap lets through: one write, and the
// store's limit kept.
TEST_F(PresetTest, LibraryOfThousandsKeepsTheStoreWithinItsLimit)
{
    TForm1& f = shown();
    std::vector<testing_support::EqfEntry> entries;
    // Counts 31 bytes of header and 268 for each curve. The loop stops at 3912 curves, 1048447
    // bytes; one more would pass 1 MiB and the file would be refused for its size instead of
    // reaching the store's limit.
    while (31 + (entries.size() + 1) * 268 <= size_t(1) << 20)
        entries.push_back({"curve " + std::to_string(entries.size()), {0, 31, 31, 31, 31, 31, 31, 31, 31, 31}, 31});
    import(file("huge.q1", testing_support::winampEqf(entries)));
    EXPECT_EQ(f.EqPresetNames().size(), size_t(EqPresetStore::kMaxPresets));
    // The first band's centre lies between the two points, so it gets a value between 12 and 0.
    EXPECT_EQ(f.player().EqGains()[0], 9) << "60 Hz +12 dB and 170 Hz flat";
    EXPECT_TRUE(
        hint().contains(QStringLiteral("%1 個のうち %2 個").arg(entries.size()).arg(EqPresetStore::kMaxPresets)))
        << hint().toStdString();
}

TEST_F(PresetTest, BuiltInPresetsSetTheSliders)
{
    TForm1& f = shown();
    const QStringList texts = menuTexts(f.pmEqPresets);
    ASSERT_TRUE(texts.contains(QStringLiteral("Rock")));
    // Qt takes a single ampersand in a menu text as the mark of a shortcut letter, so the text has
    // to carry two.
    EXPECT_TRUE(texts.contains(QStringLiteral("Full Bass && Treble"))) << "an ampersand shown as itself";
    // The place in the menu serves as the number in the object's name and as the index into the
    // table, which holds only while the built-in presets come first and in table order.
    const int rock = int(texts.indexOf(QStringLiteral("Rock")));
    item(QStringLiteral("pmEqBuiltIn%1").arg(rock))->trigger();
    EXPECT_EQ(sliderGains(), BuiltInEqPresets()[size_t(rock)].gains);
    EXPECT_EQ(f.player().EqGains(), BuiltInEqPresets()[size_t(rock)].gains);
    item(QStringLiteral("pmEqBuiltIn0"))->trigger();
    EXPECT_EQ(f.player().EqGains(), Gains{}) << "Flat";
}

// Saved through the small dialog, deleted from its submenu; a new window
// starts flat, as every run does, with the user's presets as they were left.
TEST_F(PresetTest, UserPresetsSurviveARestartThatStartsFlat)
{
    TForm1& f = shown();
    // Raising the slider's value lowers the gain, hence the signs of these two steps.
    f.IncTrackBar(f.TrackBars[0]);  // -1 dB
    f.DecTrackBar(f.TrackBars[9]);  // +1 dB
    QString caption;
    // Set up before the item is triggered, so that it can type the name while the dialog is open.
    whenModal<TwordDlg>([&](TwordDlg& d) {
        caption = d.windowTitle();
        d.edName->setText(QStringLiteral("夜"));
        QTest::keyClick(d.edName, Qt::Key_Return);
    });
    f.pmSaveEqPreset->trigger();
    EXPECT_EQ(caption, QStringLiteral("イコライザープリセットの保存"));
    f.SaveEqPreset(QStringLiteral("gone soon"));
    import(file("Rock.EQF", testing_support::winampEqf({testing_support::winampRock()})));
    emit f.pmEqPresets->aboutToShow();
    // The submenu lists the presets in the order they were added.
    EXPECT_EQ(menuTexts(f.pmDeleteEqPreset),
              (QStringList{QStringLiteral("夜"), QStringLiteral("gone soon"), QStringLiteral("Rock")}));
    // The number 1 is the second entry. Taking one from the middle shows that the others keep
    // their order.
    item(QStringLiteral("pmDeleteEqUser1"))->trigger();
    EXPECT_EQ(f.EqPresetNames(), (std::vector<QString>{QStringLiteral("夜"), QStringLiteral("Rock")}));
    // Comes before the second window, which can only find what the first has stored.
    closeWindow();

    TForm1& again = shown();
    // The sliders, the engine and the window's own copy are checked separately, since each could
    // hold an old curve alone.
    EXPECT_EQ(sliderGains(), Gains{});
    EXPECT_EQ(again.player().EqGains(), Gains{});
    EXPECT_EQ(again.EqGains, Gains{});
    const QStringList texts = menuTexts(again.pmEqPresets);
    EXPECT_TRUE(texts.contains(QStringLiteral("夜")));
    EXPECT_FALSE(texts.contains(QStringLiteral("gone soon")));
    // The numbers close up after a delete: Rock, once the third preset, is now number 1.
    item(QStringLiteral("pmEqUser0"))->trigger();
    EXPECT_EQ(again.player().EqGains(), (Gains{-1, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    item(QStringLiteral("pmEqUser1"))->trigger();
    EXPECT_EQ(again.player().EqGains(), testing_support::kWinampRockGains);
}

TEST_F(PresetTest, ImportGoesThroughItsOwnFileDialog)
{
    TForm1& f = shown();
    const QString path = file("mine.feq", testing_support::kFeqText);
    // Two rounds, each noting the dialog it met, to compare them afterwards.
    QFileDialog* used[2] = {nullptr, nullptr};
    for (QFileDialog*& dialog : used) {
        whenModal<QFileDialog>([&](QFileDialog& d) {
            dialog = &d;
            d.selectFile(path);
            // accept() is protected in QFileDialog but public in QDialog, so the call goes through
            // the base class; being virtual, it still runs the file dialog's own version.
            static_cast<QDialog&>(d).accept();
        });
        f.pmImportEqPreset->trigger();
        ASSERT_TRUE(testing_support::runEventsUntil([&] { return !f.ImportingEqPreset(); }, 10000));
    }
    EXPECT_EQ(used[0], used[1]) << "one dialog for the kind, kept";
    // Reading the title here relies on the dialog outliving its closing.
    EXPECT_EQ(used[0]->windowTitle(), QStringLiteral("イコライザープリセットを読み込む"));
    EXPECT_EQ(sliderGains(), testing_support::kFeqGains);
}

// The file is read away from the window's thread: the call comes back
// before anything is applied, and the word follows through the event loop.
TEST_F(PresetTest, ImportComesBackAtOnceAndAppliesLater)
{
    TForm1& f = shown();
    // Called directly, since import() would wait. No event loop runs before the next two checks,
    // so a result delivered through it cannot have arrived yet.
    f.ImportEqPreset(file("mine.feq", testing_support::kFeqText));
    EXPECT_EQ(f.player().EqGains(), Gains{});
    EXPECT_TRUE(hint().contains(QStringLiteral("読み込み中")));
    ASSERT_TRUE(testing_support::runEventsUntil([&] { return !f.ImportingEqPreset(); }, 10000));
    EXPECT_EQ(f.player().EqGains(), testing_support::kFeqGains);
}

// A preamp line, the ReplayGain mode it meets, the preamp in force afterwards and a piece of the
// hint.
struct PreampCase {
    const char* name;
    const char* preampLine;
    ReplayGainMode mode;
    int preampAfter;
    const char* said;
};

void PrintTo(const PreampCase& c, std::ostream* os)
{
    *os << c.name;
}

class ImportedPreamp : public PresetTest, public ::testing::WithParamInterface<PreampCase> {};

// The curve is taken either way; the preamp only where the loudness stage
// is heard, and within its range. Otherwise the hint says why not.
TEST_P(ImportedPreamp, GoesToReplayGainOrSaysWhyNot)
{
    const PreampCase& c = GetParam();
    TForm1& f = shown();
    PlayerOptions options = f.Options();
    options.replayGain = c.mode;
    // Neither the default nor a value from the files, so an untouched preamp can be told from one
    // that was reset or set.
    options.replayGainPreampDb = 3;
    f.SetOptions(options);
    import(file("x.txt", std::string(c.preampLine) + "\nGraphicEQ: 20 5; 20000 5\n"));
    // Both points of the curve are at 5 dB, so every band centre between them reads 5.
    EXPECT_EQ(f.player().EqGains(), (Gains{5, 5, 5, 5, 5, 5, 5, 5, 5, 5}));
    // -6.5 becomes -7 when taken. -20 is dropped whole and not cut to -15, so the 3 stays.
    EXPECT_EQ(f.Options().replayGainPreampDb, c.preampAfter);
    EXPECT_EQ(f.player().ReplayGain().PreampDb, c.preampAfter);
    EXPECT_TRUE(hint().contains(QString::fromUtf8(c.said))) << hint().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Preamps, ImportedPreamp,
                         ::testing::Values(PreampCase{"ReplayGain on", "Preamp: -6.5 dB", ReplayGainMode::Album, -7,
                                                      "プリアンプを -7 dB にしました"},
                                           PreampCase{"ReplayGain off", "Preamp: -6.5 dB", ReplayGainMode::Off, 3,
                                                      "「使わない」のときは効きません"},
                                           PreampCase{"beyond the stage's range", "Preamp: -20 dB",
                                                      ReplayGainMode::Track, 3,
                                                      "±15 dB を超えるため使いませんでした"}));

struct BadFile {
    const char* name;
    std::string fileName;
    std::string bytes;  // empty with a size: that many zero bytes, made sparse
    size_t size;
    const char* said;
};

void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.name;
}

class BadPresetFile : public PresetTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadPresetFile, ChangesNothingAndSaysWhy)
{
    const BadFile& c = GetParam();
    TForm1& f = shown();
    // A stored preset and a curve that is not flat give a failed import something to damage; an
    // empty store and zero gains would hide a reset.
    f.SaveEqPreset(QStringLiteral("mine"));
    f.TrackBars[2]->setValue(-6);
    f.TrackBars[7]->setValue(4);
    const Gains before = f.player().EqGains();
    const PlayerOptions options = f.Options();
    const std::string path = dir.file(c.fileName);
    // The comma expression creates an empty file and yields its path, which is then stretched to
    // the wanted size without writing 100 MB. The missing case writes nothing, so the path leads
    // nowhere.
    if (c.size > 0)
        std::filesystem::resize_file((std::ofstream(path), path), c.size);
    else if (c.fileName != "missing.feq")
        writeFile(path, c.bytes);
    import(QString::fromStdString(path));
    EXPECT_EQ(f.player().EqGains(), before);
    EXPECT_EQ(sliderGains(), before);
    EXPECT_EQ(f.Options(), options);
    EXPECT_EQ(f.EqPresetNames(), std::vector<QString>{QStringLiteral("mine")});
    const QString said = hint();
    // Two parts are looked for: the phrase common to refused files and the reason belonging to
    // this one.
    EXPECT_TRUE(said.contains(QStringLiteral("読み込めません"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
}

std::string lines(size_t count, const std::string& line)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// Cases lie close to what is accepted, so that the intended check refuses them. Half a million
// lines are 1000000 bytes, under 1 MiB, and fail on the band count; a million lines are twice that
// and fail on size. The NaN file has the right 18 lines and one bad value.
INSTANTIATE_TEST_SUITE_P(
    Files, BadPresetFile,
    ::testing::Values(
        BadFile{"empty", "empty.feq", "", 0, "空のファイル"},
        BadFile{"binary", "noise.eqf", testing_support::randomBytes(3000, 3), 0, "バイナリ"},
        BadFile{"100 MB", "huge.feq", "", size_t(100) << 20, "大きすぎます"},
        BadFile{"wrong kind", "list.feq", "[playlist]\nFile1=a.mp3\n", 0, "イコライザーの形式ではありません"},
        BadFile{"1e308", "big.txt", "GraphicEQ: 20 1e308; 1000 0\n", 0, "値が不正です (20 1e308)"},
        BadFile{"NaN", "nan.feq", lines(9, "0") + "NaN\n" + lines(8, "0"), 0, "値が不正です (NaN)"},
        BadFile{"a million lines", "lines.feq", lines(1000000, "0"), 0, "大きすぎます"},
        BadFile{"half a million lines", "lines.feq", lines(500000, "0"), 0, "18 バンド"},
        BadFile{"cut", "cut.eqf", testing_support::winampEqf({testing_support::winampRock()}).substr(0, 150), 0,
                "切れています"},
        BadFile{"missing", "missing.feq", "", 0, "読めません"}));

}  // namespace
