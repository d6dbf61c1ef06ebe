// The eight layouts, the playlist height, always on top, and every hint.

#include <set>

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTest>

#include "FormFixture.h"
#include "QtPrinters.h"
#include "ui/Knob.h"
#include "ui/ReadmeWindow.h"
#include "ui/UpDown.h"

namespace {

// One row per layout number: the window height it must give and the y of three panels in the
// window. A top of 0 or more also means that the panel must be shown.
struct LayoutCase {
    unsigned n;
    int clientHeight;
    int eqTop;  // -1: hidden
    int vuTop;
    int listTop;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << "layout " << c.n;
}

// Tests written with TEST_F on this fixture run once and have no parameter, so they must not call
// GetParam().
class Layouts : public FormTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, GiveTheirHeightAndPanelPlaces)
{
    const LayoutCase& c = GetParam();
    TForm1& f = make();
    f.pnlhyoj(c.n);
    EXPECT_EQ(f.height(), c.clientHeight);
    EXPECT_EQ(f.width(), 257);
    EXPECT_EQ(f.PanelLayout, int(c.n));
    EXPECT_TRUE(f.pmP[c.n]->isChecked());
    for (auto [panel, top] :
         {std::pair{f.pnlVolEq, c.eqTop}, std::pair{f.pnlImage, c.vuTop}, std::pair{f.pnlList, c.listTop}}) {
        // make() leaves the window unshown, so isVisible() would be false even for a panel the
        // layout wants; isHidden() tells whether the panel itself was hidden.
        EXPECT_EQ(!panel->isHidden(), top >= 0) << panel->objectName().toStdString();
        if (top >= 0) {
            EXPECT_EQ(panel->y(), top) << panel->objectName().toStdString();
        }
    }
}

// The numbers add up from 40 pixels above the panels, 81 for pnlVolEq, 42 for pnlImage and 110 for
// pnlList, stacked in that order. Layout 6 leaves out the first: pnlImage at 40, pnlList at 40 +
// 42 = 82, height 82 + 110 = 192. A change to one panel's height therefore moves several rows.
INSTANTIATE_TEST_SUITE_P(AllEight, Layouts,
                         ::testing::Values(LayoutCase{0, 40, -1, -1, -1}, LayoutCase{1, 121, 40, -1, -1},
                                           LayoutCase{2, 150, -1, -1, 40}, LayoutCase{3, 82, -1, 40, -1},
                                           LayoutCase{4, 231, 40, -1, 121}, LayoutCase{5, 163, 40, 121, -1},
                                           LayoutCase{6, 192, -1, 40, 82}, LayoutCase{7, 273, 40, 121, 163}));

TEST_F(Layouts, NumberAboveSevenChangesNothing)
{
    TForm1& f = make();
    f.pnlhyoj(2);
    f.pnlhyoj(8);
    EXPECT_EQ(f.PanelLayout, 2);
    EXPECT_EQ(f.height(), 150);
    EXPECT_TRUE(f.pmP[2]->isChecked());
}

// In the values checked here the list height and the UpDown1 position add up to 2110: 2000 goes
// with 110, one click down to 1976 gives 134, and the lowest position, 110, gives 2000.
TEST_F(Layouts, ListHeightFollowsTheUpDownInStepsOf24)
{
    TForm1& f = make();
    f.pnlhyoj(7);
    f.UpDown1->ClickDown();
    EXPECT_EQ(f.pnlList->height(), 134);
    EXPECT_EQ(f.ListBox->height(), 134);
    // The click's own resize comes out one pixel above the layout's sum: 40 + 81 + 42 + 134 = 297,
    // and 298 is expected here. Calling pnlhyoj(7) again sets the plain 297. Layout 1 below shows
    // the same pixel, 122 against 121.
    EXPECT_EQ(f.height(), 298);
    f.pnlhyoj(7);
    EXPECT_EQ(f.height(), 297);

    // Hidden list: the height is kept for later and the window fits what shows.
    f.pnlhyoj(1);
    f.UpDown1->ClickDown();
    EXPECT_EQ(f.pnlList->height(), 158);
    EXPECT_EQ(f.height(), 122);
    f.pnlhyoj(2);
    EXPECT_EQ(f.height(), 40 + 158);

    for (int i = 0; i < 80; ++i)
        f.UpDown1->ClickDown();
    EXPECT_EQ(f.UpDown1->Position(), 110);
    EXPECT_EQ(f.pnlList->height(), 2000);
    // Up from 110 goes a full 24 to 134, not back to the 128 passed on the way down, hence 2110 -
    // 134 = 1976.
    f.UpDown1->ClickUp();
    EXPECT_EQ(f.pnlList->height(), 1976);
}

TEST_F(Layouts, SeventyNinthDownStepStopsAt110)
{
    TForm1& f = make();
    // 2000 - 78 * 24 = 128; another whole step would give 104, so the next one is cut short at
    // 110.
    for (int i = 0; i < 78; ++i)
        f.UpDown1->ClickDown();
    EXPECT_EQ(f.UpDown1->Position(), 128);
    f.UpDown1->ClickDown();
    EXPECT_EQ(f.UpDown1->Position(), 110);
}

TEST_F(Layouts, AlwaysOnTopTogglesAndComesBack)
{
    TForm1& f = shown();
    EXPECT_FALSE(f.AlwaysOnTop);
    EXPECT_FALSE(f.pmSaizenmen->isChecked());
    f.pmSaizenmen->trigger();
    EXPECT_TRUE(f.AlwaysOnTop);
    EXPECT_TRUE(f.pmSaizenmen->isChecked());
    EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
    // In Qt, setWindowFlags() hides a window, so a change of flags made that way must be followed
    // by showing it again; this line catches a window that vanishes.
    EXPECT_TRUE(f.isVisible());
    f.pmSaizenmen->trigger();
    EXPECT_FALSE(f.AlwaysOnTop);
    EXPECT_FALSE(f.pmSaizenmen->isChecked());
    EXPECT_FALSE(f.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(Layouts, MenusHoldTheirItemsInOrder)
{
    TForm1& f = make();
    QStringList names2, texts1;
    for (QAction* a : f.PopupMenu2->actions())
        names2 << a->objectName();
    EXPECT_EQ(names2, QStringList({"pmP00", "pmP01", "pmP02", "pmP03", "pmP04", "pmP05", "pmP06", "pmP07", "N2",
                                   "pmSaizenmen", "N3", "pmReadmeHyoj", "N4", "pmOptionsItem"}));
    for (QAction* a : f.PopupMenu1->actions())
        texts1 << a->text();
    EXPECT_EQ(texts1, QStringList({"readme_quavix.txtを開く(&O)", "", "Quavixを終了する(&Q)"}));
    // The caption names the equaliser panel and the playlist, the two panels that layout 4 shows.
    EXPECT_EQ(f.pmP[4]->text(), "EQパネル + プレイリスト表示");
}

struct HintCase {
    const char* name;
    const char* hint;
};

void PrintTo(const HintCase& c, std::ostream* os)
{
    *os << c.name;
}

class Hints : public FormTest, public ::testing::WithParamInterface<HintCase> {};

TEST_P(Hints, AreShownAsWritten)
{
    TForm1& f = make();
    // The search goes by object name through all descendants, so renaming a widget breaks its
    // case. The names are plain ASCII; the hints hold Japanese and need fromUtf8 below.
    auto* widget = f.findChild<QWidget*>(QString::fromLatin1(GetParam().name));
    ASSERT_NE(widget, nullptr) << GetParam().name;
    EXPECT_EQ(widget->toolTip(), QString::fromUtf8(GetParam().hint));
}

INSTANTIATE_TEST_SUITE_P(
    EveryControl, Hints,
    ::testing::Values(
        HintCase{"btnPre", "Prev[G]"}, HintCase{"btnPlay", "Play[H]"}, HintCase{"btnPause", "Pause[J]"},
        HintCase{"btnStop", "Stop[Back]"}, HintCase{"btnNext", "Next[L]"}, HintCase{"Panel_Stat", "State"},
        HintCase{"lblTime", "Time"}, HintCase{"ImageTrackPos", "Position"}, HintCase{"pbarDL", "DownLoad State"},
        HintCase{"cbTanRip", "単曲リピート"}, HintCase{"KnobVol", "Volume(右クリック=中程度、中ボタンクリック=0)"},
        HintCase{"KnobPan", "Pan(右クリックでセンタリング)"}, HintCase{"cbRev", "リバーブ音響効果"},
        HintCase{"TrackBar0", "イコライザー(低音～高音)"}, HintCase{"TrackBar9", "イコライザー(低音～高音)"},
        HintCase{"btnEqFlat", "イコライザーをフラットにする[P]"}, HintCase{"btnFormSize", "パネル表示選択[W]"},
        HintCase{"UpDown1", "プレイリスト画面大きさ変更"},
        HintCase{"btnOpen", "音声ファイルを開く[O](右クリックでフォルダ一括オープン[F])"},
        HintCase{"btnClear", "プレイリストクリア[C]"}, HintCase{"btnSave", "プレイリスト保存[S]"},
        HintCase{"btnUp", "選択した曲を上へ移動[U]"}, HintCase{"btnDown", "選択した曲を下へ移動[D]"},
        HintCase{"btnDelete", "選択した曲をリストから削除[Q]"}, HintCase{"btnNamhen", "選択した名前変更[R]"},
        HintCase{"ListBox", "ダブルクリックで選曲"}, HintCase{"pnlUrl", "ここにURLリンクをドロップ"}));

struct PlaceCase {
    const char* name;
    int x, y, w, h;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Places : public FormTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(Places, AreAsDesigned)
{
    TForm1& f = make();
    auto* widget = f.findChild<QWidget*>(QString::fromLatin1(GetParam().name));
    ASSERT_NE(widget, nullptr) << GetParam().name;
    // geometry() is relative to the parent, so AnalogMeterL at 0,0 is the corner of pnlImage, not
    // of the window. The 110 for ListBox is its height before any click on UpDown1.
    EXPECT_EQ(widget->geometry(), QRect(GetParam().x, GetParam().y, GetParam().w, GetParam().h)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, Places,
    ::testing::Values(PlaceCase{"btnPre", 0, 0, 20, 20}, PlaceCase{"btnNext", 80, 0, 20, 20},
                      PlaceCase{"Panel_Stat", 100, 0, 40, 20}, PlaceCase{"pnlUrl", 140, 0, 77, 20},
                      PlaceCase{"btnEqFlat", 217, 0, 20, 20}, PlaceCase{"btnFormSize", 237, 0, 20, 20},
                      PlaceCase{"lblTime", 2, 2, 95, 18}, PlaceCase{"ImageTrackPos", 98, 0, 157, 13},
                      PlaceCase{"pbarDL", 96, 13, 161, 8}, PlaceCase{"KnobVol", 4, 3, 44, 44},
                      PlaceCase{"KnobPan", 27, 47, 30, 30}, PlaceCase{"cbRev", 6, 56, 15, 17},
                      PlaceCase{"TrackBar0", 59, -4, 20, 90}, PlaceCase{"TrackBar9", 234, -4, 20, 90},
                      PlaceCase{"AnalogMeterL", 0, 0, 65, 50}, PlaceCase{"AnalogMeterR", 64, 0, 65, 50},
                      PlaceCase{"cbTanRip", 3, 61, 17, 17}, PlaceCase{"UpDown1", 0, 80, 20, 30},
                      PlaceCase{"btnNamhen", 0, 60, 20, 20}, PlaceCase{"ListBox", 19, 0, 219, 110}));

TEST_F(FormTest, ControlsStartAsDesigned)
{
    TForm1& f = make();
    EXPECT_EQ(f.windowTitle(), "Quavix V4.2");
    EXPECT_EQ(f.lblTime->text(), "time");
    EXPECT_TRUE(f.Panel_Stat->text().isEmpty());
    EXPECT_EQ(f.pnlUrl->text(), "Drop URL");
    EXPECT_FALSE(f.cbTanRip->isChecked());
    EXPECT_FALSE(f.cbRev->isChecked());
    EXPECT_EQ(f.KnobPan->Position(), 0);
    EXPECT_EQ(f.pbarDL->minimum(), 0);
    EXPECT_EQ(f.pbarDL->maximum(), 100);
    for (int n = 0; n < 10; ++n) {
        auto* bar = f.findChild<QSlider*>(QStringLiteral("TrackBar%1").arg(n));
        ASSERT_NE(bar, nullptr);
        // A missing property would read as 0 and match band 0; bands 1 to 9 show that Tag is
        // really set.
        EXPECT_EQ(bar->property("Tag").toInt(), n);
        EXPECT_EQ(bar->minimum(), -15);
        EXPECT_EQ(bar->maximum(), 15);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(bar->tickInterval(), 5);
    }
    EXPECT_EQ(f.UpDown1->Position(), 2000);
}

// The readme opens in our own window where the desktop has no opener (as
// offscreen): read-only, UTF-8, gone with Esc; a missing readme shows nothing.
TEST_F(FormTest, ReadmeShowsInAWindowOfItsOwnWithoutAnOpener)
{
    TForm1& f = shown();
    f.pmReadmeClick();
    for (const TReadmeWindow* window : f.findChildren<TReadmeWindow*>())
        EXPECT_FALSE(window->isVisible());

    // The Japanese line shows up wrong decoding; the 200 x's and the final newline show up any
    // line break added or lost, since the text must match exactly.
    const std::string readme = "Quavix\n\u518d\u751f\u3068\u505c\u6b62\n" + std::string(200, 'x') + "\n";
    testing_support::writeFile(dir.file("readme_quavix.txt"), readme);
    for (QAction* item : {f.pmReadme, f.pmReadmeHyoj}) {
        item->trigger();
        auto* window = f.findChild<TReadmeWindow*>();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), "readme_quavix.txt");
        EXPECT_EQ(window->Text->toPlainText().toStdString(), readme);
        EXPECT_TRUE(window->Text->isReadOnly());
        // The key goes to the text widget, so Esc must work from there and not only when sent to
        // the window.
        QTest::keyClick(window->Text, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible());
    }
    // Two openings leave one window object, so reopening must not pile up windows; findChild above
    // returns the first match and relies on that.
    EXPECT_EQ(f.findChildren<TReadmeWindow*>().size(), 1);
}

// The equaliser's grooves look the same above and below the handle, so a
// band at 0 dB does not look boosted; the ticks stay.
TEST_F(FormTest, EqualiserGroovesArePlainAtEveryGain)
{
    TForm1& f = shown();
    QSlider* bar = f.TrackBars[0];
    // At 15 the handle is at the top and the groove seen lies below it, at -15 the reverse; at 0
    // both sides are compared in one image.
    for (int value : {-15, 0, 15}) {
        bar->setValue(value);
        const QImage image = bar->grab().toImage();
        // QSlider::initStyleOption() is protected, so the option is filled by hand. Range,
        // position and direction must match the slider, or the style would report the handle in
        // the wrong place and its pixels would be counted as groove.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->value();
        option.upsideDown = !bar->invertedAppearance();  // as QSlider sets it when vertical
        option.tickPosition = bar->tickPosition();
        const QRect groove = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
        const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
        // Along the groove away from its rounded ends and the handle: one
        // colour, and not the highlight the style fills with.
        std::set<QRgb> colours;
        for (int y = groove.top() + 3; y <= groove.bottom() - 3; ++y) {
            // The extra 4 pixels keep the handle's edge out. The stretches above and below go into
            // the same set, so different fills give two colours.
            if (y < handle.top() - 4 || y > handle.bottom() + 4)
                colours.insert(image.pixel(groove.center().x(), y));
        }
        EXPECT_EQ(colours.size(), 1u) << "at " << value << " dB";
        // At either end of the range nearly all the groove sampled is one stretch, so a highlight
        // fill could still count as a single colour; this check catches that.
        EXPECT_EQ(colours.count(bar->palette().color(QPalette::Highlight).rgb()), 0u) << "at " << value << " dB";
    }
}

}  // namespace
