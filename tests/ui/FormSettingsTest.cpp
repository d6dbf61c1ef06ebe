// The settings file: read at creation, written at exit, other content kept,
// and never lost to a file the window cannot read.

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "base/ProfileFile.h"
#include "ui/UpDown.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Helpers around the settings file in the test's own directory. A test writes it before make(),
// which reads it, and looks at it after closeWindow(), which writes it.
class Settings : public FormTest {
protected:
    void writeSettings(const std::string& text) { writeFile(dir.file("quavix.ini"), text); }
    std::string settingsText() const { return readFile(dir.file("quavix.ini")); }
    // Reads through the program's own parser. The odd default makes a missing key show up as a
    // failure instead of passing for 0.
    int readBack(const char* section, const char* key) const
    {
        return ProfileFile(settingsFile()).readInteger(section, key, -12345);
    }
};

TEST_F(Settings, FirstStartOpensAtTheCornerWithEverythingShown)
{
    TForm1& f = make();
    EXPECT_EQ(f.pos(), QPoint(0, 0));
    EXPECT_EQ(f.PanelLayout, 7);
    // The list's height is 2110 less the stored position, here 2110 - 2000.
    EXPECT_EQ(f.pnlList->height(), 110);
    EXPECT_EQ(f.height(), 273);
    EXPECT_FALSE(f.AlwaysOnTop);
    closeWindow();
    // The whole text is compared, so an extra key or another order fails too; options left at
    // their defaults do not appear.
    EXPECT_EQ(settingsText(), "[form]\nleft=0\ntop=0\nsaizenmen=0\n[panel]\nbango=7\nlist=2000\n");
}

TEST_F(Settings, RoundTrip)
{
    TForm1& f = make();
    f.move(33, 44);
    f.pnlhyoj(4);
    // One click takes the position from 2000 to 1976 and so makes the list 24 pixels higher, 134
    // instead of 110.
    f.UpDown1->ClickDown();
    f.pmSaizenmen->trigger();
    closeWindow();

    TForm1& again = make();
    EXPECT_EQ(again.pos(), QPoint(33, 44));
    EXPECT_EQ(again.PanelLayout, 4);
    EXPECT_EQ(again.UpDown1->Position(), 1976);
    EXPECT_EQ(again.pnlList->height(), 134);
    // Layout 4 goes without the 42 pixels of the image panel.
    EXPECT_EQ(again.height(), 40 + 81 + 134);
    EXPECT_TRUE(again.AlwaysOnTop);
    EXPECT_TRUE(again.pmSaizenmen->isChecked());
    // The flag is checked on the window itself, as the field and the menu mark could be right
    // without it.
    EXPECT_TRUE(again.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(Settings, PlaceBeyondTheScreensComesBack)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With a second screen to the right, the place chosen below might be a visible one.
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    writeSettings("[form]\nleft=" + std::to_string(screen->geometry().width() + 4000) + "\ntop=7\n");
    TForm1& f = make();
    // Only the coordinate that is out of reach is replaced; the stored top of 7 is kept.
    EXPECT_EQ(f.pos(), QPoint(50, 7));
}

// Stored places far off every screen, up to the ends of int: the window
// opens with its title bar on a screen and is written back there.
class FarPlace : public Settings, public ::testing::WithParamInterface<std::pair<long long, long long>> {};

TEST_P(FarPlace, OpensOnTheScreenAndIsSavedThere)
{
    const auto [left, top] = GetParam();
    writeSettings("[form]\nleft=" + std::to_string(left) + "\ntop=" + std::to_string(top) + "\n");
    TForm1& f = make();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A strip 20 pixels high across the frame stands for the title bar; all of it must be on the
    // screen, so the window can still be dragged.
    const QRect titleBar(f.frameGeometry().topLeft(), QSize(f.frameGeometry().width(), 20));
    EXPECT_TRUE(screen.contains(titleBar)) << "window at " << f.x() << "," << f.y();
    const QPoint placed = f.pos();
    closeWindow();
    // The file must hold the corrected place, not the one it was given.
    EXPECT_EQ(QPoint(readBack("form", "left"), readBack("form", "top")), placed);
}

// Near the ends of int, adding the window's size would overflow: 2147483390 is 257 below the
// maximum and the window is 273 high. The last pair does not fit a 32-bit int at all, hence the
// long long values.
INSTANTIATE_TEST_SUITE_P(
    Values, FarPlace,
    ::testing::Values(std::pair{-5000LL, -5000LL}, std::pair{-5000LL, 10LL}, std::pair{10LL, -5000LL},
                      std::pair{2147483647LL, 2147483647LL}, std::pair{-2147483648LL, -2147483648LL},
                      std::pair{2147483647LL, -2147483648LL}, std::pair{2147483646LL, 2147483390LL},
                      std::pair{-2147483647LL, -2147483000LL}, std::pair{2147483648LL, 99999999999LL}));

TEST_F(Settings, UnknownLayoutLeavesThePanelsAsDesignedAndIsWrittenBack)
{
    writeSettings("[panel]\nbango=9\n");
    TForm1& f = make();
    EXPECT_EQ(f.PanelLayout, 9);
    EXPECT_FALSE(f.pnlVolEq->isHidden());
    EXPECT_FALSE(f.pnlImage->isHidden());
    EXPECT_FALSE(f.pnlList->isHidden());
    EXPECT_EQ(f.pnlVolEq->y(), 40);
    EXPECT_EQ(f.pnlImage->y(), 123);
    EXPECT_EQ(f.pnlList->y(), 166);
    // One pixel more than the 273 of layout 7, because the panels are left as designed and not
    // arranged.
    EXPECT_EQ(f.height(), 40 + 81 + 42 + 110 + 1);
    closeWindow();
    // The unknown number is not replaced by a known one when the window closes.
    EXPECT_EQ(readBack("panel", "bango"), 9);
}

struct ListCase {
    const char* stored;
    int position;
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << '"' << c.stored << '"';
}

class ListSettings : public Settings, public ::testing::WithParamInterface<ListCase> {};

// Position and height are checked together, since the height follows from the position once it is
// in range.
TEST_P(ListSettings, AreBroughtIntoRange)
{
    writeSettings(std::string("[panel]\nlist=") + GetParam().stored + "\n");
    TForm1& f = make();
    EXPECT_EQ(f.UpDown1->Position(), GetParam().position);
    EXPECT_EQ(f.pnlList->height(), 2110 - GetParam().position);
}

// The range is 110 to 2000: 5000 and 50 go to the nearer end. Hexadecimal is read, so 0x400 is
// 1024, while words and an empty value give the default 2000.
INSTANTIATE_TEST_SUITE_P(Values, ListSettings,
                         ::testing::Values(ListCase{"5000", 2000}, ListCase{"50", 110}, ListCase{"1000", 1000},
                                           ListCase{"0x400", 1024}, ListCase{"lots", 2000}, ListCase{"", 2000}));

TEST_F(Settings, ForeignSectionsAndKeysSurvive)
{
    writeSettings("; my notes\n[other]\nkeep=me\n[form]\nleft=10\ncolour=blue\n");
    // Opened and closed with no change, so whatever differs in the file comes from the saving
    // alone.
    make();
    closeWindow();
    const std::string text = settingsText();
    EXPECT_NE(text.find("; my notes"), std::string::npos);
    EXPECT_NE(text.find("[other]\nkeep=me"), std::string::npos);
    EXPECT_NE(text.find("colour=blue"), std::string::npos);
    EXPECT_EQ(readBack("form", "left"), 10);
    // The file had no such section; saving adds it beside the foreign content.
    EXPECT_EQ(readBack("panel", "list"), 2000);
}

// Lines that mean nothing read as nothing, and are written back as they were.
TEST_F(Settings, GarbageReadsAsDefaultsAndIsKept)
{
    static const char garbage[] = "\x01\xff[form\nleft==x\n[panel]\nbango=-3\n";
    // The length is given without the literal's closing zero byte, which would otherwise end up in
    // the file.
    writeSettings(std::string(garbage, sizeof garbage - 1));
    TForm1& f = make();
    // The bytes before the bracket spoil the section header, and the value is no number either, so
    // the place stays at its default.
    EXPECT_EQ(f.pos(), QPoint(0, 0));
    EXPECT_EQ(f.PanelLayout, -3);
    EXPECT_EQ(f.height(), 274);  // -3 is no layout: all panels as designed
    closeWindow();
    EXPECT_NE(settingsText().find("left==x"), std::string::npos);
    EXPECT_EQ(readBack("panel", "bango"), -3);
}

// A file the window cannot read is left as it is, not replaced by defaults.
TEST_F(Settings, UnreadableFileIsNeverOverwritten)
{
    const std::string path = dir.file("quavix.ini");
    std::string huge = "[form]\nleft=1\n";
    // Ten bytes past the limit for text files. The beginning is valid, so it is the size that
    // makes the file unreadable.
    huge.resize(size_t(kMaxTextFileBytes) + 10, 'x');
    writeFile(path, huge);
    make();
    closeWindow();
    // The size is enough to compare: a file written from defaults would be far shorter.
    EXPECT_EQ(std::filesystem::file_size(path), huge.size());
}

}  // namespace

namespace {

// The options submenu: a choice marks its item, is written at exit and is
// there again, marked, at the next start.
TEST_F(Settings, OptionsChosenInTheMenuComeBack)
{
    TForm1& f = make();
    EXPECT_FALSE(f.pmShuffle->isChecked());
    EXPECT_TRUE(f.pmReplayGainMode[0]->isChecked());
    f.pmShuffle->trigger();
    f.pmReplayGainMode[2]->trigger();
    EXPECT_TRUE(f.Options().shuffle);
    EXPECT_EQ(f.Options().replayGain, ReplayGainMode::Album);
    closeWindow();
    // Read from the file itself, so that a choice kept only in memory would not pass.
    EXPECT_EQ(readBack("options", "shuffle"), 1);

    TForm1& again = make();
    EXPECT_TRUE(again.Options().shuffle);
    EXPECT_TRUE(again.pmShuffle->isChecked());
    EXPECT_TRUE(again.pmReplayGainMode[2]->isChecked());
    // An option nobody touched must stay off when the others come back.
    EXPECT_FALSE(again.pmMoreFormats->isChecked());
}

}  // namespace
