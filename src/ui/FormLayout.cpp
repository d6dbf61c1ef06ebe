// The eight panel layouts, the playlist height, always on top, the readme
// and quitting.

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QUrl>

#include <tuple>

#include "ui/MainForm.h"
#include "ui/ReadmeWindow.h"
#include "ui/SpeedButton.h"
#include "ui/UpDown.h"
#include "ui/WindowMove.h"

namespace {

constexpr const char* kReadme = "readme_quavix.txt";

}  // namespace

void TForm1::connectLayout()
{
    // n is captured by value, so each menu item keeps its own layout number after the loop has
    // moved on.
    for (unsigned n = 0; n < 8; ++n)
        connect(pmP[n], &QAction::triggered, this, [this, n] { pnlhyoj(n); });
    connect(btnFormSize, &TSpeedButton::clicked, this, [this] { btnFormSizeClick(); });
    UpDown1->OnClick = [this](bool) { UpDown1Click(); };
    connect(pmSaizenmen, &QAction::triggered, this, [this] {
        // The action has flipped its own mark already; the handler flips it.
        pmSaizenmen->setChecked(!pmSaizenmen->isChecked());
        pmSaizenmenClick();
    });
    connect(pmReadme, &QAction::triggered, this, [this] { pmReadmeClick(); });
    connect(pmReadmeHyoj, &QAction::triggered, this, [this] { pmReadmeHyojClick(); });
    connect(pmSyuryo, &QAction::triggered, this, [this] { pmSyuryoClick(); });
    // The signal gives the point in the label's own coordinates, while popup expects screen
    // coordinates.
    connect(lblTime, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(lblTime->mapToGlobal(at)); });
}

void TForm1::pnlhyoj(unsigned n)
{
    const int h0 = pnlPlay->height() + pnlTime->height();
    if (n > 7)
        return;
    PanelLayout = int(n);
    pmP[n]->setChecked(true);

    const bool eq = n == 1 || n == 4 || n == 5 || n == 7;
    const bool vu = n == 3 || n == 5 || n == 6 || n == 7;
    const bool list = n == 2 || n == 4 || n == 6 || n == 7;
    const int e = pnlVolEq->height();
    const int v = pnlImage->height();
    const int l = pnlList->height();
    setClientHeight(h0 + (eq ? e : 0) + (vu ? v : 0) + (list ? l : 0));

    int top = h0;
    for (auto [panel, shown, height] :
         {std::tuple{pnlVolEq, eq, e}, std::tuple{pnlImage, vu, v}, std::tuple{pnlList, list, l}}) {
        panel->setVisible(shown);
        if (shown) {
            panel->move(0, top);
            top += height;
        }
    }
    if (vu)
        wakeVuTimer();
}

void TForm1::btnFormSizeClick()
{
    PopupMenu2->popup(QCursor::pos());
}

void TForm1::UpDown1Click()
{
    setListHeight(kListHeightBase - UpDown1->Position());
    setClientHeight(visiblePanelsHeight() + 1);
}

// The list box and both button columns follow the panel's height.
void TForm1::setListHeight(int height)
{
    for (QWidget* w : std::initializer_list<QWidget*>{pnlList, pnlListL, pnlListR, ListBox})
        w->resize(w->width(), height);
}

// Works from the mark as it was before the click and flips it. A caller that wants a given state
// first sets the opposite mark, as FormCreate does with the stored setting.
void TForm1::pmSaizenmenClick()
{
    if (pmSaizenmen->isChecked()) {
        pmSaizenmen->setChecked(false);
        applyAlwaysOnTop(false);
        AlwaysOnTop = false;
    } else {
        pmSaizenmen->setChecked(true);
        applyAlwaysOnTop(true);
        AlwaysOnTop = true;
    }
}

void TForm1::applyAlwaysOnTop(bool onTop)
{
    // Wayland has no such request: the choice is kept, and the window is
    // not hidden and shown again (the compositor would place it anew).
    if (CompositorPlacesWindows())
        return;
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible)
        show();  // changing the flags hides a shown window
}

void TForm1::pmReadmeClick()
{
    openReadme();
}

void TForm1::pmReadmeHyojClick()
{
    openReadme();
}

// The desktop's viewer for text files; no shell is involved. Where the
// desktop has none, the readme shows in a window of our own.
void TForm1::openReadme()
{
    const QString file = ExeFolder + QLatin1String(kReadme);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        return;
    if (!FReadmeWindow)
        FReadmeWindow = new TReadmeWindow(this);
    if (!FReadmeWindow->Load(file))
        return;  // a missing readme shows nothing, as with an opener
    FReadmeWindow->show();
    // The readme has both languages, English after the Japanese. A desktop
    // viewer opens it at the top: no opener takes a line to start at.
    if (FStartLanguage == UiLanguage::English)
        FReadmeWindow->ScrollTo(QStringLiteral("[English]"));
    FReadmeWindow->raise();
    FReadmeWindow->activateWindow();
}

void TForm1::pmSyuryoClick()
{
    Quit();
}
