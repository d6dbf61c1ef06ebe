// Addresses by hand: the dialog that takes them typed or pasted, and
// pastes onto the window and its "Drop URL" panel. What they name joins
// the list as a drop of the same links would.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>

#include "ui/AddressDlg.h"
#include "ui/MainForm.h"

void TForm1::pmOpenAddressClick()
{
    if (Searching() || FQuitting) {
        QApplication::beep();
        return;
    }
    TAddressDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    AddAddresses(AddressesInText(dialog.text()));
}

void TForm1::PasteAddresses(QClipboard::Mode mode)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData(mode);
    AddAddresses(mime ? PastedAddresses(*mime) : TypedAddresses{});
}

// What was refused is said in the state panel's hint until the next such
// add; the hint pops up, as nobody would look there otherwise.
void TForm1::AddAddresses(const TypedAddresses& read)
{
    FAddressNotice.clear();
    if (read.tooLong)
        FAddressNotice = tr("テキストが長すぎるため追加しませんでした(64 KB 未満まで)");
    else if (read.names.isEmpty())
        FAddressNotice = tr("追加できるアドレスがありません(http・https・ftp・cdda・file)");
    else if (read.refused > 0)
        FAddressNotice = tr("%1 行はアドレスとして読めないため追加しませんでした").arg(read.refused);
    if (!read.names.isEmpty())
        WMDropFiles(read.names);
    Timer_StatTimer();
    if (!FAddressNotice.isEmpty() && isVisible() && !isMinimized())
        QToolTip::showText(Panel_Stat->mapToGlobal(QPoint(0, Panel_Stat->height())), FAddressNotice, Panel_Stat);
}

// A click asks for an address; the middle button pastes the selection,
// as on any X desktop, or the clipboard where there is no selection.
bool TForm1::urlPanelPressed(const QMouseEvent& event)
{
    if (!FPlayerOptions.urlPanel)
        return false;
    if (event.button() == Qt::LeftButton) {
        // After the press is over, so the panel does not hold the mouse.
        QTimer::singleShot(0, this, [this] { pmOpenAddressClick(); });
        return true;
    }
    if (event.button() == Qt::MiddleButton) {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const bool selection = clipboard->supportsSelection() && clipboard->mimeData(QClipboard::Selection)
            && !clipboard->mimeData(QClipboard::Selection)->formats().isEmpty();
        PasteAddresses(selection ? QClipboard::Selection : QClipboard::Clipboard);
        return true;
    }
    return false;
}
