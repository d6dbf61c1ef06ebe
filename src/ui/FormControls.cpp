// Building the window's controls at their designed places and sizes.

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>

#include "ui/ButtonPictures.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/Panel.h"
#include "ui/PlainGrooveStyle.h"
#include "ui/SpeedButton.h"
#include "ui/TrackPosImage.h"
#include "ui/UpDown.h"

namespace {

// Hands back the same pointer with its own type, so a widget can be made, named and stored in one
// expression.
template <typename T>
T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Places are fixed pixels relative to the parent, with no layout involved. The parent owns the
// panel and deletes it.
QFrame* panel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* p = named(new TPanel(parent), name);
    p->setFrameShape(QFrame::NoFrame);
    p->setGeometry(x, y, w, h);
    return p;
}

// The name serves twice, as the object name and as the key of the picture. A name missing from the
// table in ButtonPictures.cpp leaves the button with a null icon, without any error.
TSpeedButton* pictureButton(QWidget* parent, const char* name, int x, int y, const QString& hint)
{
    auto* b = named(new TSpeedButton(parent), name);
    b->setGeometry(x, y, 20, 20);
    b->setIcon(ButtonPicture(QString::fromLatin1(name)));
    b->setToolTip(hint);
    return b;
}

// A panel with a lowered inner bevel showing a caption.
QLabel* bevelPanel(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    // QLabel is itself a QFrame, so one widget gives both the bevel and the centred caption.
    auto* p = named(new QLabel(parent), name);
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setLineWidth(1);
    p->setAlignment(Qt::AlignCenter);
    p->setGeometry(x, y, w, h);
    return p;
}

}  // namespace

// Each step fills members of the form, which must not be used before their step has run;
// nameControls, for one, reads the buttons, knobs and sliders made here. The widgets belong to
// their parents, so the members are plain pointers without ownership.
void TForm1::createControls()
{
    createPlayPanel();
    createTimePanel();
    createSoundPanel();
    createImagePanel();
    createListPanel();
    createMenus();
    createTimers();
}

void TForm1::createPlayPanel()
{
    pnlPlay = panel(this, "pnlPlay", 0, 0, kClientWidth, 20);
    // The row is laid out edge to edge: five buttons of 20 up to x = 100, the state panel to 140,
    // the URL panel to 217, then two more buttons ending at 257. Widening one means moving all
    // that follow.
    btnPre = pictureButton(pnlPlay, "btnPre", 0, 0, QStringLiteral("Prev[G]"));
    btnPlay = pictureButton(pnlPlay, "btnPlay", 20, 0, QStringLiteral("Play[H]"));
    btnPause = pictureButton(pnlPlay, "btnPause", 40, 0, QStringLiteral("Pause[J]"));
    btnStop = pictureButton(pnlPlay, "btnStop", 60, 0, QStringLiteral("Stop[Back]"));
    btnNext = pictureButton(pnlPlay, "btnNext", 80, 0, QStringLiteral("Next[L]"));
    Panel_Stat = bevelPanel(pnlPlay, "Panel_Stat", 100, 0, 40, 20);
    Panel_Stat->setToolTip(QStringLiteral("State"));
    pnlUrl = bevelPanel(pnlPlay, "pnlUrl", 140, 0, 77, 20);
    pnlUrl->setText(QStringLiteral("Drop URL"));
    pnlUrl->setToolTip(tr("ここにURLリンクをドロップ"));
    // A label does not paint its background by default; without this the teal set in the palette
    // below would not show.
    pnlUrl->setAutoFillBackground(true);
    QPalette teal = pnlUrl->palette();
    teal.setColor(QPalette::Window, QColor(0, 128, 128));
    teal.setColor(QPalette::WindowText, Qt::white);
    pnlUrl->setPalette(teal);
    btnEqFlat = pictureButton(pnlPlay, "btnEqFlat", 217, 0, tr("イコライザーをフラットにする[P]"));
    btnFormSize = pictureButton(pnlPlay, "btnFormSize", 237, 0, tr("パネル表示選択[W]"));
}

void TForm1::createTimePanel()
{
    pnlTime = panel(this, "pnlTime", 0, 20, kClientWidth, 20);
    lblTime = named(new QLabel(QStringLiteral("time"), pnlTime), "lblTime");
    lblTime->setGeometry(2, 2, 95, 18);
    lblTime->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTime->setToolTip(QStringLiteral("Time"));
    lblTime->setContextMenuPolicy(Qt::CustomContextMenu);
    ImageTrackPos = named(new TTrackPosImage(pnlTime), "ImageTrackPos");
    ImageTrackPos->setGeometry(98, 0, 157, 13);
    ImageTrackPos->setToolTip(QStringLiteral("Position"));
    pbarDL = named(new QProgressBar(pnlTime), "pbarDL");
    // Starts at y = 13, where the position bar above ends, and reaches two pixels further on
    // either side: 96 to 257 against 98 to 255.
    pbarDL->setGeometry(96, 13, 161, 8);
    pbarDL->setRange(0, 100);
    pbarDL->setValue(0);
    pbarDL->setTextVisible(false);
    pbarDL->setToolTip(QStringLiteral("DownLoad State"));
}

void TForm1::createSoundPanel()
{
    pnlVolEq = panel(this, "pnlVolEq", 0, 40, 258, 81);
    KnobVol = named(new TKnob(pnlVolEq), "KnobVol");
    KnobVol->setGeometry(4, 3, 44, 44);
    KnobVol->SetMin(0);
    KnobVol->SetMax(100);
    KnobVol->SetPosition(50);
    KnobVol->SetCaption(QStringLiteral("Volume"));
    KnobVol->setToolTip(tr("Volume(右クリック=中程度、中ボタンクリック=0)"));
    KnobPan = named(new TKnob(pnlVolEq), "KnobPan");
    // Sits directly below the volume knob, which ends at y = 47, and leaves room at its left for
    // the reverb box.
    KnobPan->setGeometry(27, 47, 30, 30);
    KnobPan->SetMin(-100);
    KnobPan->SetMax(100);
    // The middle of the range from -100 to 100.
    KnobPan->SetPosition(0);
    KnobPan->SetCaption(QStringLiteral("KnobPan"));
    KnobPan->setToolTip(tr("Pan(右クリックでセンタリング)"));
    cbRev = named(new QCheckBox(pnlVolEq), "cbRev");
    cbRev->setGeometry(6, 56, 15, 17);
    cbRev->setToolTip(tr("リバーブ音響効果"));
    // The steps alternate between 19 and 20 pixels to spread ten sliders from 59 to 254. As each
    // is 20 wide, neighbours 19 apart overlap by one pixel.
    static const int lefts[10] = {59, 78, 98, 117, 137, 156, 176, 195, 215, 234};
    for (int n = 0; n < 10; ++n) {
        auto* bar = new QSlider(Qt::Vertical, pnlVolEq);
        // The same n is used for the object name, the Tag property and the place in TrackBars.
        // Keep them equal: nameByTexts names the sliders by that index, from 80 Hz at 0 to 16 kHz
        // at 9.
        bar->setObjectName(QStringLiteral("TrackBar%1").arg(n));
        // Taller than the panel, which is 81 high: the slider runs from -4 to 86, so the panel
        // clips 4 pixels at the top and 5 at the bottom.
        bar->setGeometry(lefts[n], -4, 20, 90);
        bar->setRange(-15, 15);
        bar->setValue(0);
        // Minimum at the top, and the Up arrow moves the thumb up.
        bar->setInvertedAppearance(true);
        // Needed along with the inverted appearance. With -15 at the top, the Up key must lower
        // the value, from 0 to -1 for example, for the thumb to go up.
        bar->setInvertedControls(true);
        bar->setTickPosition(QSlider::TicksRight);
        // Gives seven marks, from -15 to 15; the page step below moves by exactly one mark.
        bar->setTickInterval(5);
        bar->setPageStep(5);
        bar->setProperty("Tag", n);
        bar->setToolTip(tr("イコライザー(低音～高音)"));
        TrackBars[size_t(n)] = bar;
    }
    // Made after the sliders, as their sibling, so it outlives them.
    auto* plain = new TPlainGrooveStyle;
    // QWidget::setStyle does not take ownership, so the one style shared by all ten sliders needs
    // an owner of its own.
    plain->setParent(pnlVolEq);
    for (QSlider* bar : TrackBars)
        bar->setStyle(plain);
}

void TForm1::createImagePanel()
{
    // Spans y 123 to 165, which leaves two pixels free below the sound panel and one above the
    // playlist.
    pnlImage = panel(this, "pnlImage", 0, 123, kClientWidth, 42);
    createMeters();
}

void TForm1::createListPanel()
{
    // The 2000 taken off is also the position UpDown1 starts at and its upper bound, so these
    // figures belong together.
    pnlList = panel(this, "pnlList", 0, 166, kClientWidth, kListHeightBase - 2000);
    // The side strips copy the list panel's height, so that panel must have its geometry first.
    // They are 19 wide and clip the last pixel column of their 20-pixel buttons.
    pnlListL = panel(pnlList, "pnlListL", 0, 0, 19, pnlList->height());
    btnOpen =
        pictureButton(pnlListL, "btnOpen", 0, 0, tr("音声ファイルを開く[O](右クリックでフォルダ一括オープン[F])"));
    btnClear = pictureButton(pnlListL, "btnClear", 0, 20, tr("プレイリストクリア[C]"));
    btnSave = pictureButton(pnlListL, "btnSave", 0, 40, tr("プレイリスト保存[S]"));
    cbTanRip = named(new QCheckBox(pnlListL), "cbTanRip");
    cbTanRip->setGeometry(3, 61, 17, 17);
    cbTanRip->setToolTip(tr("単曲リピート"));
    UpDown1 = named(new TUpDown(pnlListL), "UpDown1");
    UpDown1->setGeometry(0, 80, 20, 30);
    UpDown1->SetRange(110, 2000);
    UpDown1->SetIncrement(24);
    UpDown1->SetPosition(2000);
    UpDown1->setToolTip(tr("プレイリスト画面大きさ変更"));

    pnlListR = panel(pnlList, "pnlListR", kClientWidth - 19, 0, 19, pnlList->height());
    btnUp = pictureButton(pnlListR, "btnUp", 0, 0, tr("選択した曲を上へ移動[U]"));
    btnDown = pictureButton(pnlListR, "btnDown", 0, 20, tr("選択した曲を下へ移動[D]"));
    btnDelete = pictureButton(pnlListR, "btnDelete", 0, 40, tr("選択した曲をリストから削除[Q]"));
    btnNamhen = pictureButton(pnlListR, "btnNamhen", 0, 60, tr("選択した名前変更[R]"));

    ListBox = named(new QListView(pnlList), "ListBox");
    // Fills what the two strips of 19 pixels leave free, hence the width less 38.
    ListBox->setGeometry(19, 0, kClientWidth - 38, pnlList->height());
    ListBox->setToolTip(tr("ダブルクリックで選曲"));
    ListBox->setSelectionMode(QAbstractItemView::SingleSelection);
    // By default a double click can open an item editor; here it is meant to choose a track.
    ListBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view measure one row and take that size for the rest, so rows must not differ in
    // height.
    ListBox->setUniformItemSizes(true);
    ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TForm1::createMenus()
{
    PopupMenu2 = named(new QMenu(this), "PopupMenu2");
    auto* layouts = new QActionGroup(PopupMenu2);
    // Checking one layout unchecks the others. None is checked here, so the current one has to be
    // marked elsewhere.
    layouts->setExclusive(true);
    // The macro marks the texts for translation, since tr() below gets a variable that the
    // extraction tool cannot read; its context must stay TForm1 for the lookup to succeed. The
    // order is part of the meaning and is no bit mask: 3 is the VU panel alone, while EQ with
    // playlist is 4.
    static const char* const captions[8] = {QT_TRANSLATE_NOOP("TForm1", "全パネル非表示"),
                                            QT_TRANSLATE_NOOP("TForm1", "EQパネル表示"),
                                            QT_TRANSLATE_NOOP("TForm1", "プレイリスト表示"),
                                            QT_TRANSLATE_NOOP("TForm1", "VUパネル表示"),
                                            QT_TRANSLATE_NOOP("TForm1", "EQパネル + プレイリスト表示"),
                                            QT_TRANSLATE_NOOP("TForm1", "EQパネル + VUパネル表示"),
                                            QT_TRANSLATE_NOOP("TForm1", "VUパネル表示 + プレイリスト"),
                                            QT_TRANSLATE_NOOP("TForm1", "全パネル表示")};
    for (int n = 0; n < 8; ++n) {
        QAction* item = PopupMenu2->addAction(tr(captions[n]));
        item->setObjectName(QStringLiteral("pmP0%1").arg(n));
        item->setCheckable(true);
        layouts->addAction(item);
        // The index in pmP equals the caption's index and the last digit of the object name, pmP00
        // to pmP07.
        pmP[size_t(n)] = item;
    }
    // addSeparator returns the new action, so the separators can have object names like the other
    // entries.
    PopupMenu2->addSeparator()->setObjectName(QStringLiteral("N2"));
    pmSaizenmen = PopupMenu2->addAction(tr("最前面表示"));
    pmSaizenmen->setObjectName(QStringLiteral("pmSaizenmen"));
    pmSaizenmen->setCheckable(true);
    PopupMenu2->addSeparator()->setObjectName(QStringLiteral("N3"));
    pmReadmeHyoj = PopupMenu2->addAction(tr("readme_quavix.txt 表示"));
    pmReadmeHyoj->setObjectName(QStringLiteral("pmReadmeHyoj"));
    createOptionsMenu();

    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    pmReadme = PopupMenu1->addAction(tr("readme_quavix.txtを開く(&O)"));
    pmReadme->setObjectName(QStringLiteral("pmReadme"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    pmSyuryo = PopupMenu1->addAction(tr("Quavixを終了する(&Q)"));
    pmSyuryo->setObjectName(QStringLiteral("pmSyuryo"));
}

void TForm1::createTimers()
{
    // The timers are only created and named here, without interval, connection or start. TimerVU
    // keeps the default coarse type. For the other three the precise type matters: 5 % of a 250 ms
    // tick is 12.5 ms, enough to push a change past the quarter second.
    TimerVU = named(new QTimer(this), "TimerVU");
    Timer_Stat = named(new QTimer(this), "Timer_Stat");
    Timer_DL = named(new QTimer(this), "Timer_DL");
    Timer_Next = named(new QTimer(this), "Timer_Next");
    // A coarse timer may fire up to 5 % late; what the user did must show
    // within one quarter-second tick.
    for (QTimer* timer : {Timer_Stat, Timer_DL, Timer_Next})
        timer->setTimerType(Qt::PreciseTimer);
}
