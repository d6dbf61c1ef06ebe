/*
 * A fixed-size dialog for typing addresses, one to a line. The buttons and the event filter on the
 * text box lead to the same accept and reject, and text() gives the box's content as typed, line
 * breaks included, leaving it to the caller to split.
 */
#include "ui/AddressDlg.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

TAddressDlg::TAddressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel(tr("http・https・ftp・cdda・file のアドレス(一行に一つ)"), this)),
      edAddress(new QPlainTextEdit(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(tr("キャンセル"), this))
{
    setObjectName(QStringLiteral("addressDlg"));
    setWindowTitle(tr("アドレスを開く"));
    setFixedSize(592, 129);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(11, 9);
    Label1->adjustSize();
    edAddress->setObjectName(QStringLiteral("edAddress"));
    edAddress->setGeometry(8, 27, 577, 56);
    edAddress->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves on to the buttons instead of putting a tab character into an address.
    edAddress->setTabChangesFocus(true);
    edAddress->installEventFilter(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(14, 95, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(94, 95, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The size is already fixed here, so rect().center() is (295, 64) and the dialog's middle
    // lands on the screen's.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TAddressDlg::text() const
{
    return edAddress->toPlainText();
}

bool TAddressDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edAddress && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The text box would otherwise take Enter as a new line and the default button would never
        // see it. With Shift held the key goes through and starts the next line.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAddressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Whatever the box still holds from an earlier showing is selected, so typing or pasting
    // replaces it.
    edAddress->selectAll();
    edAddress->setFocus();
}
