// Creation, show and destruction of the window, its settings file and its
// four timers.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QListView>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <vector>

#include "base/CaughtException.h"
#include "base/ProfileFile.h"
#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "search/FindF.h"
#include "ui/Accessibility.h"
#include "ui/KeyTable.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/PlaylistModel.h"
#include "ui/ScreenPlace.h"
#include "ui/SleepTimer.h"
#include "ui/TrackPosImage.h"
#include "ui/UiLog.h"
#include "ui/UpDown.h"
#include "ui/WindowFont.h"
#include "ui/WindowMove.h"
#include "visual/SpectrumDisplay.h"

namespace {

constexpr int kVuInterval = 50;

}  // namespace

TForm1::TForm1(const TFormOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint),
      FOptions(options),
      FSleep(std::make_unique<TSleepTimer>())
{
    InstallAccessibleFactory();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quavix V" QUAVIX_VERSION));
    setAutoFillBackground(true);
    createControls();
    nameControls();
    FormCreate();
    qApp->installEventFilter(this);
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::InstallFont()
{
    InstallWindowFont();
}

void TForm1::FormCreate()
{
    AlwaysOnTop = false;
    setAcceptDrops(true);
    setClientHeight(510);
    PanelLayout = 7;
    ReadSettings();

    // The stored stacking reaches both the window and the menu's check mark.
    pmSaizenmen->setChecked(!AlwaysOnTop);
    pmSaizenmenClick();
    pnlhyoj(unsigned(PanelLayout));

    // With the start values no control changes; the handlers are not yet
    // connected, so nothing could reach a player that does not exist.
    for (int n = 0; n < 10; ++n) {
        if (auto* bar = findChild<QSlider*>(QStringLiteral("TrackBar%1").arg(n)))
            bar->setValue(EqGains[size_t(n)]);
    }
    cbRev->setChecked(ReverbMix != -96);

    FPlayer = std::make_unique<TAudioObject>(nullptr, FOptions.library);
    FListModel = new TPlaylistModel(*FPlayer, this);
    FTags = std::make_unique<TTagShelf>(
        [this](const std::vector<QString>& titles, bool now) { tagsArrived(titles, now); });
    FListModel->SetTags(FTags.get());
    ListBox->setModel(FListModel);
    const qreal ratio = devicePixelRatioF();
    FTrackPosBitmap = QImage(QSize(ImageTrackPos->width(), ImageTrackPos->height()) * ratio, QImage::Format_RGB32);
    FTrackPosBitmap.setDevicePixelRatio(ratio);
    FTrackPosBitmap.fill(palette().color(QPalette::Button));
    FPlayer->ContinuousPlay = true;
    FPlayer->OnStateChange = [this](int state) {
        if (state == TAudioEngine::kStatePlaying)
            wakeVuTimer();
        if (state != TAudioEngine::kStateStopped)
            setTickPace(kTickInterval);
        syncSleep();
        emit PlayerStateChanged(state);
    };
    FPlayer->FollowingName = [this] { return followingTrack(); };
    FPlayer->OnJump = [this] { syncSleep(); };
    applyOptions();

    connectHandlers();
    RestartTimers();
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    Quit();
}

void TForm1::Quit()
{
    if (FQuitting)
        return;
    FQuitting = true;
    // First, before anything below could wait: the application's last
    // guarantee that the process ends is armed by this.
    emit QuitRequested();
    for (QTimer* timer : {TimerVU, Timer_Stat, Timer_DL, Timer_Next})
        timer->stop();
    FPlayer->AbandonAdds();  // links and discs still being read add nothing
    FPlayer->Stop();
    if (FindFile1)
        FindFile1->CancelRequested = true;  // a search stops at its next entry
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog && dialog->isVisible())
            dialog->reject();
    }
    hide();
}

void TForm1::FormShow()
{
    ExeFolder = FOptions.exeFolder;
    if (!ExeFolder.isEmpty() && !ExeFolder.endsWith(QLatin1Char('/')))
        ExeFolder += QLatin1Char('/');
    SingleRepeat = false;
    FPlayer->SetVolume(FPlayer->GetVolume());
    KnobVol->SetPosition(FPlayer->GetVolume());
    CreateBasicImage();
    if (FOptions.fromDesktop)
        AddCommandLine(FOptions.arguments, TrackFormats::More);
    else
        AddCommandLine(FOptions.arguments);
}

void TForm1::FormDestroy()
{
    for (QTimer* timer : {TimerVU, Timer_Stat, Timer_DL, Timer_Next})
        timer->stop();
    FTrackPosBitmap = QImage();
    if (ListBox)
        ListBox->setModel(nullptr);
    FListModel->SetTags(nullptr);
    FTags.reset();  // the reader is given up, not waited for
    FPlayer.reset();
    FSpectrum->FreeImages();
    WriteSettings();
}

void TForm1::ReadSettings()
{
    const ProfileFile settings(FOptions.settingsFile);
    // A file there but not readable as text is left alone at exit rather
    // than replaced by one made of defaults.
    FWriteSettings = settings.loadStatus() == TextFileStatus::Read || settings.loadStatus() == TextFileStatus::Missing;
    FitOnScreen(QPoint(settings.readInteger(QStringLiteral("form"), QStringLiteral("left"), 0),
                       settings.readInteger(QStringLiteral("form"), QStringLiteral("top"), 0)));
    PanelLayout = settings.readInteger(QStringLiteral("panel"), QStringLiteral("bango"), 7);
    UpDown1->SetPosition(settings.readInteger(QStringLiteral("panel"), QStringLiteral("list"), 2000));
    AlwaysOnTop = settings.readInteger(QStringLiteral("form"), QStringLiteral("saizenmen"), 0) != 0;
    FPlayerOptions = ReadPlayerOptions(settings);
    // The texts' language is the one the translation gave them, which is
    // Japanese also where English was chosen but its file is missing.
    FStartLanguage =
        tr("ja", "the language of the texts") == QLatin1String("en") ? UiLanguage::English : UiLanguage::Japanese;

    setListHeight(kListHeightBase - UpDown1->Position());
    setClientHeight(visiblePanelsHeight() + 1);
}

void TForm1::WriteSettings()
{
    if (!FWriteSettings || FOptions.settingsFile.isEmpty())
        return;
    ProfileFile settings(FOptions.settingsFile);
    if (settings.loadStatus() != TextFileStatus::Read && settings.loadStatus() != TextFileStatus::Missing)
        return;
    // A Wayland window never learns where it is (x() and y() are made up):
    // the place read at the start stays as it was.
    if (!CompositorPlacesWindows()) {
        settings.writeInteger(QStringLiteral("form"), QStringLiteral("left"), x());
        settings.writeInteger(QStringLiteral("form"), QStringLiteral("top"), y());
    }
    settings.writeInteger(QStringLiteral("panel"), QStringLiteral("bango"), PanelLayout);
    settings.writeInteger(QStringLiteral("panel"), QStringLiteral("list"), UpDown1->Position());
    settings.writeInteger(QStringLiteral("form"), QStringLiteral("saizenmen"), AlwaysOnTop ? 1 : 0);
    WritePlayerOptions(settings, FPlayerOptions);
    if (!settings.save())
        qCWarning(lcUi, "the settings were not saved: their file could not be replaced");
}

void TForm1::FitOnScreen(QPoint place)
{
    std::vector<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    // The stored place is never handed to the window before it is known to
    // be sane: far out, the window's own rectangle would overflow.
    move(PlaceOnScreens(place, frameGeometry().size(), screens));
}

void TForm1::RestartTimers()
{
    FVuResting = false;
    FLastTickState = 0;
    TimerVU->start(kVuInterval);
    Timer_Stat->start(kTickInterval);
    Timer_DL->start(kTickInterval);
    Timer_Next->start(kTickInterval);
}

// Stopped, the three quarter-second ticks only repeat what is shown, so
// they slow to one a second until the player moves again; a timer that a
// failing tick stopped stays stopped.
void TForm1::setTickPace(int interval)
{
    for (QTimer* timer : {Timer_Stat, Timer_DL, Timer_Next}) {
        if (timer->isActive() && timer->interval() != interval)
            timer->setInterval(interval);
    }
}

// A resting VU timer runs again; one stopped by a failing tick stays
// stopped until RestartTimers.
void TForm1::wakeVuTimer()
{
    if (!FVuResting)
        return;
    FVuResting = false;
    TimerVU->start(kVuInterval);
}

void TForm1::guardedTick(QTimer* timer, void (TForm1::*handler)())
{
    try {
        if (BeforeTick)
            BeforeTick(timer);
        (this->*handler)();
    } catch (...) {
        timer->stop();  // this timer only; RestartTimers revives it
        LogCaughtException(lcUi(), "the tick of", timer->objectName());
    }
}

void TForm1::setClientHeight(int height)
{
    setFixedSize(kClientWidth, std::max(0, height));
}

int TForm1::visiblePanelsHeight() const
{
    int height = pnlPlay->height() + pnlTime->height();
    for (const QFrame* p : {pnlVolEq, pnlList, pnlImage}) {
        if (!p->isHidden())
            height += p->height();
    }
    return height;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress && type != QEvent::Wheel)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    // Whatever the user does shows within a tick, also while the ticks
    // rest at their stopped pace.
    setTickPace(kTickInterval);
    // Every key aimed at a widget of this window comes here before that
    // widget sees it; a key the table takes never reaches the widget.
    if (type == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        const int code = VirtualKeyOf(key);
        if (code != 0 && KeyCommand(code))
            return true;
        if (FPlayerOptions.urlPanel && key.matches(QKeySequence::Paste)) {
            PasteAddresses(QClipboard::Clipboard);
            return true;
        }
    }
    if (type == QEvent::MouseButtonPress && watched == pnlUrl && urlPanelPressed(*static_cast<QMouseEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TForm1::connectHandlers()
{
    connect(TimerVU, &QTimer::timeout, this, [this] { guardedTick(TimerVU, &TForm1::TimerVUTimer); });
    connect(Timer_Stat, &QTimer::timeout, this, [this] { guardedTick(Timer_Stat, &TForm1::Timer_StatTimer); });
    connect(Timer_DL, &QTimer::timeout, this, [this] { guardedTick(Timer_DL, &TForm1::Timer_DLTimer); });
    connect(Timer_Next, &QTimer::timeout, this, [this] { guardedTick(Timer_Next, &TForm1::Timer_NextTimer); });
    connectTransport();
    connectSound();
    connectLayout();
    connectOptions();
    connectPlaylist();
}
