// The further formats in the real window: a folder of them added with the
// option on, each entry heard at its own tone; with it off nothing of them
// added on any path and the state panel's hint saying so once; the desktop
// (its command-line switch, the media interface's Open) adding them
// whatever the option says.

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>

#include <cmath>

#include "EncodedFiles.h"
#include "PlaylistPanelFixture.h"
#include "RunEventsUntil.h"

namespace {

constexpr double kAmplitude = 0.4;

// One file of each format a tool here writes, titled by its number, each a
// tone of its own frequency; the bare AAC stream keeps its encoder's delay
// and padding, which nothing in it tells.
struct LibraryTrack {
    const char* format;  // one of EncodedFormats
    const char* file;
    double hz;
    int lengthMs;
    double heardLateMs;  // where the sound stands against the source's
};

const LibraryTrack kLibrary[] = {
    {"Flac", "01.flac", 330, 3000, 0},        {"Opus", "02.opus", 440, 3000, 0},
    {"VorbisInOga", "03.oga", 550, 3000, 0},  {"AacInM4a", "04.m4a", 660, 3000, 0},
    {"AacInMp4", "05.mp4", 770, 3000, 0},     {"AacBare", "06.aac", 880, 3041, 23.2},
    {"AlacInM4a", "07.m4a", 990, 3000, 0},    {"WavPack", "08.wv", 1100, 3000, 0},
    {"Musepack", "09.mpc", 1210, 3000, 0},    {"Aiff", "10.aiff", 1320, 3000, 0},
    {"AiffAsAif", "11.aif", 1430, 3000, 0},   {"AiffAsAifc", "12.aifc", 1540, 3000, 0},
};

const testing_support::EncodedFormat& formatNamed(const char* name)
{
    for (const testing_support::EncodedFormat& f : testing_support::EncodedFormats()) {
        if (std::string(f.name) == name)
            return f;
    }
    throw std::runtime_error(name);
}

// Three seconds of the tone with 250 ms of silence from 2.000 s.
std::vector<float> toneWithGap(double hz)
{
    std::vector<float> s = testing_support::sine(hz, 3.0, 44100, 2, kAmplitude);
    std::fill(s.begin() + 88200 * 2, s.begin() + 99225 * 2, 0.0f);
    return s;
}

double dominantFrequency(const std::vector<float>& s)
{
    double best = 0;
    double bestAmplitude = -1;
    for (double hz = 100; hz <= 4000; hz += 5) {
        const double a = testing_support::amplitudeAt(s, hz);
        if (a > bestAmplitude) {
            bestAmplitude = a;
            best = hz;
        }
    }
    return best;
}

// First frame from which 2 ms of channel 0 stay quiet; -1.
long firstQuiet(const std::vector<float>& s)
{
    size_t quiet = 0;
    for (size_t i = 0; i < s.size(); i += 2) {
        quiet = std::fabs(s[i]) < 0.05 ? quiet + 1 : 0;
        if (quiet == 88)
            return long(i / 2 - 87);
    }
    return -1;
}

const QString kNotice = QStringLiteral("FLAC などの 12 曲は追加されませんでした(オプションで再生できます)");

class MoreFormatsAdd : public PanelTest {
public:
    static QString library() { return QString::fromStdString(folder->file("library")); }
    static QString libraryFile(const char* file) { return library() + QLatin1Char('/') + QLatin1String(file); }

protected:
    // Encoded once for the suite: a dozen encoder runs take a while.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<testing_support::TempDir>();
        std::filesystem::create_directories(folder->file("library"));
        for (const LibraryTrack& t : kLibrary) {
            const std::string source = folder->file(std::string(t.file) + ".wav");
            testing_support::writeWav(source, toneWithGap(t.hz), 44100, 2);
            std::string complaint;
            if (!testing_support::encodeWav(source, folder->file("library/") + t.file, formatNamed(t.format),
                                            &complaint))
                encodeError += complaint + '\n';
            std::filesystem::remove(source);
        }
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(encodeError.empty()) << encodeError << "(scripts/setup installs the encoders)";
        shown();
        QToolTip::hideText();
    }
    void TearDown() override { QToolTip::hideText(); }

    void setMoreFormats(bool on)
    {
        PlayerOptions options = form->Options();
        options.moreFormats = on;
        form->SetOptions(options);
    }

    // What the window plays over ms, the end watch running as its timer would.
    std::vector<float> heard(int ms)
    {
        std::vector<float> out;
        auto* output = static_cast<snd::ManualOutput*>(lib.output());
        for (int t = 0; t < ms; t += 10) {
            const std::vector<float> block = output->render(441);
            out.insert(out.end(), block.begin(), block.end());
            form->player().CheckTrackEnd();
        }
        return out;
    }

    QString hint()
    {
        form->Timer_StatTimer();
        return form->Panel_Stat->toolTip();
    }
    static bool noticePopped() { return QToolTip::isVisible() && QToolTip::text() == kNotice; }

    static QStringList libraryTitles()
    {
        QStringList titles;
        for (const LibraryTrack& t : kLibrary)
            titles << QString::fromLatin1(t.file).section(QLatin1Char('.'), 0, 0);
        return titles;
    }

    static inline std::string encodeError;

private:
    static inline std::unique_ptr<testing_support::TempDir> folder;
};

TEST_F(MoreFormatsAdd, FolderWithTheOptionOnAddsEveryFormatAndEachIsHeard)
{
    setMoreFormats(true);
    ASSERT_TRUE(dropFiles({library()}));
    ASSERT_EQ(titles(), libraryTitles());
    EXPECT_FALSE(hint().contains(QStringLiteral("追加されませんでした")));
    for (int i = 0; i < int(std::size(kLibrary)); ++i) {
        const LibraryTrack& t = kLibrary[i];
        SCOPED_TRACE(t.file);
        form->player().PlayTrack(i);
        ASSERT_EQ(form->player().State, TAudioEngine::kStatePlaying);
        EXPECT_EQ(form->Length(), t.lengthMs);
        const std::vector<float> start = heard(300);
        EXPECT_NEAR(dominantFrequency(start), t.hz, 5.0);
        EXPECT_NEAR(testing_support::amplitudeAt(std::vector<float>(start.begin() + 8820, start.end()), t.hz),
                    kAmplitude, 0.03);
        // Seeking as the desktop's controls do: the gap is heard where the source has it.
        form->SeekTo(1500);
        const long gap = firstQuiet(heard(700));
        EXPECT_NEAR(double(gap) * 1000.0 / 44100.0, 500.0 + t.heardLateMs, 3.0);
    }
}

TEST_F(MoreFormatsAdd, WithTheOptionOffNothingJoinsAndTheHintSaysSoOncePerAdd)
{
    ASSERT_TRUE(dropFiles({library()}));
    EXPECT_TRUE(titles().isEmpty());
    EXPECT_EQ(form->player().State, TAudioEngine::kStateStopped);
    EXPECT_EQ(hint(), kNotice);
    EXPECT_TRUE(noticePopped()) << "the first such add does not show its hint";

    // Later adds tell the hint, but do not pop it up again.
    QToolTip::hideText();
    const QString song = wav("song.wav");
    ASSERT_TRUE(dropFiles({library(), song}));
    EXPECT_EQ(titles(), QStringList({"song"}));
    EXPECT_EQ(hint(), QStringLiteral("song\n") + kNotice);
    EXPECT_FALSE(QToolTip::isVisible());

    // An add that leaves nothing out clears it; so does choosing the option.
    ASSERT_TRUE(dropFiles({song}));
    EXPECT_EQ(hint(), QStringLiteral("song"));
    ASSERT_TRUE(dropFiles({libraryFile("02.opus")}));
    EXPECT_EQ(hint(), QStringLiteral("song\nOpus の 1 曲は追加されませんでした(オプションで再生できます)"));
    setMoreFormats(true);
    EXPECT_EQ(hint(), QStringLiteral("song"));
}

// Every way of adding files leaves them out with the option off and says
// so; with it on they join.
struct AddPath {
    const char* name;
    std::function<void(MoreFormatsAdd&, TForm1&)> add;
};

void PrintTo(const AddPath& c, std::ostream* os)
{
    *os << c.name;
}

class EveryAddPath : public MoreFormatsAdd, public ::testing::WithParamInterface<std::tuple<AddPath, bool>> {
public:
    static void chooseInDialog(const QStringList& names)
    {
        whenModal<QFileDialog>([names](QFileDialog& d) {
            d.selectNameFilter(d.nameFilters().last());  // any file
            d.setDirectory(library());
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
                ->setText(names.size() == 1 ? names.first() : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
            static_cast<QDialog&>(d).accept();
        });
    }
};

TEST_P(EveryAddPath, LeavesTheFurtherFormatsOutOnlyWithTheOptionOff)
{
    const auto& [path, on] = GetParam();
    setMoreFormats(on);
    path.add(*this, *form);
    if (on) {
        EXPECT_FALSE(titles().isEmpty());
        EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
        EXPECT_FALSE(hint().contains(QStringLiteral("追加されませんでした")));
    } else {
        EXPECT_TRUE(titles().isEmpty());
        EXPECT_TRUE(hint().endsWith(QStringLiteral("曲は追加されませんでした(オプションで再生できます)")))
            << hint().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, EveryAddPath,
    ::testing::Combine(
        ::testing::Values(
            AddPath{"Drop", [](MoreFormatsAdd&, TForm1& f) { f.WMDropFiles({MoreFormatsAdd::libraryFile("01.flac")}); }},
            AddPath{"FolderDrop", [](MoreFormatsAdd&, TForm1& f) { f.WMDropFiles({MoreFormatsAdd::library()}); }},
            AddPath{"CommandLine",
                    [](MoreFormatsAdd&, TForm1& f) { f.AddCommandLine({MoreFormatsAdd::libraryFile("08.wv")}); }},
            AddPath{"CommandLineFolder", [](MoreFormatsAdd&, TForm1& f) { f.AddCommandLine({MoreFormatsAdd::library()}); }},
            AddPath{"OpenDialog",
                    [](MoreFormatsAdd&, TForm1& f) {
                        EveryAddPath::chooseInDialog({"04.m4a", "02.opus"});
                        f.btnOpenMouseUp(Qt::LeftButton);
                    }},
            AddPath{"FolderOpenDialog",
                    [](MoreFormatsAdd&, TForm1& f) {
                        EveryAddPath::chooseInDialog({"09.mpc"});
                        f.btnOpenMouseUp(Qt::RightButton);
                    }}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "On" : "Off");
    });

// The open dialog offers the further formats as soon as they are chosen.
TEST_F(MoreFormatsAdd, OpenDialogFilterFollowsTheOption)
{
    const auto filtersShown = [&] {
        QStringList filters;
        whenModal<QFileDialog>([&](QFileDialog& d) {
            filters = d.nameFilters();
            d.reject();
        });
        form->myFileOpen();
        return filters;
    };
    const QStringList described = filtersShown();
    ASSERT_FALSE(described.isEmpty());
    EXPECT_FALSE(described.join(QLatin1Char(' ')).contains(QStringLiteral("[fF][lL][aA][cC]")));
    setMoreFormats(true);
    const QStringList more = filtersShown();
    ASSERT_EQ(more.size(), described.size() + 1);
    EXPECT_TRUE(more.first().contains(QStringLiteral("*.[fF][lL][aA][cC]"))) << more.first().toStdString();
    EXPECT_TRUE(more.filter(QStringLiteral("More formats (flac/opus/oga/m4a/mp4/aac/wv/ape/mpc/aif/aiff/aifc)")).size()
                == 1)
        << more.join(QLatin1Char('\n')).toStdString();
    setMoreFormats(false);
    EXPECT_EQ(filtersShown(), described);
}

// A playlist's entries join whatever their format, as they always did.
TEST_F(MoreFormatsAdd, PlaylistEntriesJoinWithTheOptionOff)
{
    const QString list = textFile("list.m3u", (libraryFile("01.flac") + QLatin1Char('\n') + libraryFile("02.opus"))
                                                  .toStdString());
    ASSERT_TRUE(dropFiles({list}));
    EXPECT_EQ(titles(), QStringList({"01", "02"}));
    EXPECT_NEAR(dominantFrequency(heard(300)), 330, 5.0);
    EXPECT_FALSE(hint().contains(QStringLiteral("追加されませんでした")));
}

// What the desktop opens plays whatever the option says: the user chose it.
TEST_F(MoreFormatsAdd, FilesFromTheDesktopJoinWithTheOptionOff)
{
    form.reset();
    TFormOptions options;
    options.settingsFile = settingsFile();
    options.exeFolder = QString::fromStdString(dir.path().string()) + QLatin1Char('/');
    options.arguments = {libraryFile("01.flac"), libraryFile("02.opus")};
    options.fromDesktop = true;
    options.library = &lib;
    form = std::make_unique<TForm1>(options);
    form->show();
    QApplication::processEvents();
    ASSERT_FALSE(form->Options().moreFormats);
    EXPECT_EQ(titles(), QStringList({"01", "02"}));
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(dominantFrequency(heard(300)), 330, 5.0);
    EXPECT_FALSE(hint().contains(QStringLiteral("追加されませんでした")));

    // And what the media interface is asked to open.
    form->Open(libraryFile("10.aiff"));
    EXPECT_EQ(titles(), QStringList({"01", "02", "10"}));
    EXPECT_NEAR(dominantFrequency(heard(300)), 1320, 5.0);
    // The same names on a command line of the user's own are left out.
    form->AddCommandLine({libraryFile("03.oga")});
    EXPECT_EQ(titles(), QStringList({"01", "02", "10"}));
}

// What a later start from the desktop hands over joins the same way, as a
// drop: a folder searched, every format; during a search it waits for the
// search to end rather than being lost.
TEST_F(MoreFormatsAdd, NamesHandedOverJoinInEveryFormatAndWaitForASearch)
{
    ASSERT_FALSE(form->Options().moreFormats);
    form->OpenHandedOver({libraryFile("04.m4a"), library()});
    ASSERT_GE(titles().size(), 2);
    EXPECT_EQ(titles().first(), QStringLiteral("04"));
    EXPECT_EQ(titles().filter(QStringLiteral("01")).size(), 1) << "the folder was searched in every format";
    EXPECT_EQ(form->player().State, TAudioEngine::kStatePlaying);
    EXPECT_NEAR(dominantFrequency(heard(300)), 660, 5.0);

    const qsizetype before = titles().count(QStringLiteral("09"));
    whenSearching([&] { form->OpenHandedOver({libraryFile("09.mpc")}); });
    form->WMDropFiles({library()});
    EXPECT_EQ(titles().count(QStringLiteral("09")), before) << "joined before the search had ended";
    ASSERT_TRUE(testing_support::runEventsUntil(
        [&] { return titles().count(QStringLiteral("09")) == before + 1; }, 5000));
    EXPECT_EQ(titles().last(), QStringLiteral("09"));
}

}  // namespace
