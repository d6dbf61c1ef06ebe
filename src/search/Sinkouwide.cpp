/*
 * Shows a modeless progress window for a long search and lets the user cancel it. One shared state
 * holds the dialog, the count, its ceiling and the cancel flag; ShowProgress sets them up,
 * UpdateProgress is called again and again by the search, and CloseProgress ends it. The button
 * merely sets the flag: the next UpdateProgress sees it, returns false and queues the dialog's
 * destruction. Because the search runs on the same thread as the window, clicks and repaints get
 * their turn while UpdateProgress pumps events.
 */
#include "search/Sinkouwide.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <limits>
#include <memory>

#include "search/SearchAnimation.h"

namespace {

constexpr int kAnimationHeight = 60;
constexpr int kButtonHeight = 30;
constexpr int kLineDrawInterval = 40;  // ms

// A dialog left at exit, after the application is gone, is not destroyed:
// a widget cannot outlive the application it was made for.
struct DialogDeleter {
    void operator()(TDlgSinkouwide* dialog) const
    {
        if (QCoreApplication::instance())
            std::default_delete<TDlgSinkouwide>()(dialog);
    }
};

struct ProgressState {
    std::unique_ptr<TDlgSinkouwide, DialogDeleter> dialog;
    int32_t counter = 0;
    int32_t maximum = 0;
    bool cancel = false;
    uint8_t kind = 0;
};

// Created at first use and destroyed at exit, possibly later than the application object, which is
// the case DialogDeleter checks for.
ProgressState& state()
{
    static ProgressState s;
    return s;
}

// Destroys the dialog once the events queued before have run.
void release(TDlgSinkouwide* dialog)
{
    // Destruction is queued because UpdateProgress still sets the bar and the text after asking
    // for it. The QPointer turns null if the dialog dies first, and the comparison ensures that
    // just the dialog now held in the state is reset.
    const QPointer<TDlgSinkouwide> target(dialog);
    QMetaObject::invokeMethod(
        qApp,
        [target] {
            // A dialog destroyed meanwhile, or a new one, is left alone.
            if (target && state().dialog.get() == target.data())
                state().dialog.reset();
        },
        Qt::QueuedConnection);
}

}  // namespace

std::vector<TDlgSinkouwide*> TDlgSinkouwide::FLive;

TDlgSinkouwide::TDlgSinkouwide()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      anmSinkou(new TSearchAnimation(this)),
      pbSinkou(new QProgressBar(this)),
      btnToriyame(new QPushButton(tr("キャンセル"), this)),
      FLineTimer(this)
{
    // The constructor and destructor keep FLive in step with the windows that exist; FindWindow
    // relies on that to decide whether a dialog is shown.
    FLive.push_back(this);
    setObjectName(QStringLiteral("DlgSinkouwide"));
    setWindowTitle(QStringLiteral("DlgSinkouwide"));
    // Without this, Qt could take the closing of this window as the last one and quit the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    QFont face(QStringLiteral("ＭＳ Ｐゴシック"));
    face.setPixelSize(12);
    setFont(face);
    setFixedSize(kDesignWidth, kDesignHeight);

    anmSinkou->move(50, 13);
    pbSinkou->setObjectName(QStringLiteral("pbSinkou"));
    pbSinkou->setGeometry(8, 81, 394, 17);
    pbSinkou->setRange(0, 100);
    pbSinkou->setValue(0);
    pbSinkou->setTextVisible(false);
    btnToriyame->setObjectName(QStringLiteral("btnToriyame"));
    btnToriyame->setGeometry(120, 105, 180, 25);
    btnToriyame->setFocus();
    connect(btnToriyame, &QPushButton::clicked, this, [this] { btnToriyameClick(); });

    FLineTimer.setSingleShot(true);
    // Draws whatever FLine holds when the timer fires, which may be newer than the text that
    // started it.
    connect(&FLineTimer, &QTimer::timeout, this, [this] {
        FLineDrawn.start();
        update(0, 0, kDesignWidth, kLineHeight);
    });
}

TDlgSinkouwide::~TDlgSinkouwide()
{
    FLive.erase(std::remove(FLive.begin(), FLive.end(), this), FLive.end());
}

TDlgSinkouwide* TDlgSinkouwide::FindWindow()
{
    return FLive.empty() ? nullptr : FLive.front();
}

void TDlgSinkouwide::btnToriyameClick()
{
    state().cancel = true;
}

void TDlgSinkouwide::SetLine(const QString& text)
{
    FLine = text;
    // The first text is drawn at once, as FLineDrawn is not yet valid. With texts at 0, 10 and 20
    // ms, the one at 10 starts the timer, the one at 20 only replaces FLine, and the timer draws
    // that at about 50. A running timer is not restarted, or a steady stream could keep pushing it
    // back.
    if (!FLineDrawn.isValid() || FLineDrawn.elapsed() >= kLineDrawInterval) {
        FLineDrawn.start();
        update(0, 0, kDesignWidth, kLineHeight);
    } else if (!FLineTimer.isActive()) {
        FLineTimer.start(kLineDrawInterval);  // the last text shows even if no other follows
    }
}

void TDlgSinkouwide::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect strip(0, 0, kDesignWidth, kLineHeight);
    p.fillRect(strip, palette().color(QPalette::Window));
    // Keeps a long path or a tall glyph inside the strip, which is the only area SetLine repaints.
    p.setClipRect(strip);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(strip, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FLine);
}

void TDlgSinkouwide::closeEvent(QCloseEvent* event)
{
    // No close box: the search's own end or Cancel closes it.
    event->ignore();
}

bool ShowProgress(bool cancelEnabled, const QString& caption, int32_t minimum, int32_t maximum, uint8_t animation)
{
    if (TDlgSinkouwide::FindWindow())
        return false;
    ProgressState& s = state();
    s.dialog.reset(new TDlgSinkouwide);
    TDlgSinkouwide& dialog = *s.dialog;

    // The top bit is dropped, so 0x83 picks picture 3 just as 3 does.
    const int kind = animation & 0x7F;
    s.kind = uint8_t(kind >= 1 && kind <= 8 ? kind : 0);
    // Starts at 135. Without the picture it is 75, without the button 105, and without both 45.
    // The button's top edge is then exactly at the new height, at 105 or, moved up by 60, at 45,
    // so nothing of it shows.
    int height = TDlgSinkouwide::kDesignHeight;
    if (s.kind != 0) {
        dialog.anmSinkou->SetKind(s.kind);
        dialog.anmSinkou->Play();
    } else {
        dialog.anmSinkou->hide();
        height -= kAnimationHeight;
        dialog.pbSinkou->move(dialog.pbSinkou->x(), dialog.pbSinkou->y() - kAnimationHeight);
        dialog.btnToriyame->move(dialog.btnToriyame->x(), dialog.btnToriyame->y() - kAnimationHeight);
    }
    if (!cancelEnabled) {
        height -= kButtonHeight;  // the button falls below the visible area
        dialog.btnToriyame->setEnabled(false);
    }
    dialog.setFixedSize(TDlgSinkouwide::kDesignWidth, height);

    // Maximum first: a minimum above the old maximum would otherwise move it.
    dialog.pbSinkou->setMaximum(maximum);
    s.maximum = maximum;
    dialog.pbSinkou->setMinimum(minimum);
    s.counter = minimum;
    dialog.pbSinkou->setValue(minimum);

    dialog.setWindowTitle(caption);
    s.cancel = false;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    dialog.show();
    return true;
}

bool UpdateProgress(bool step, const QString& text)
{
    // Must come before the lookup: it delivers a Cancel click and also runs a release queued by
    // the previous call, after which an older dialog pointer would dangle.
    QCoreApplication::processEvents();
    TDlgSinkouwide* dialog = TDlgSinkouwide::FindWindow();
    if (!dialog)
        return true;
    ProgressState& s = state();
    // Stops counting at the largest value, since one more step would overflow a signed integer.
    if (step && s.counter < std::numeric_limits<int32_t>::max())
        ++s.counter;
    bool goOn = true;
    // Reaching the maximum is still fine, passing it is not: from 0 with a maximum of 3, the
    // fourth step ends the search. A call without step leaves the count alone but still notices a
    // cancel.
    if (s.counter > s.maximum || s.cancel) {
        if (s.kind != 0)
            dialog->anmSinkou->Stop();
        release(dialog);
        goOn = false;
    }
    // The dialog is still alive here, as its release only runs in a later event pump. A count past
    // the maximum is out of range for the bar, which ignores it and keeps its last value.
    dialog->pbSinkou->setValue(s.counter);
    dialog->SetLine(text);
    return goOn;
}

void CloseProgress()
{
    // Takes effect at once, unlike release(). A release still queued then finds its pointer null
    // and does nothing.
    if (TDlgSinkouwide::FindWindow())
        state().dialog.reset();
}
