/*
 * Offers the old name in an edit field for changing; the buttons only end the dialog with accept
 * or reject, so the new name has to be fetched through name().
 */
#include "ui/WordDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

TwordDlg::TwordDlg(const QString& oldName, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      Label1(new QLabel(oldName, this)),
      edName(new QLineEdit(oldName, this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(tr("キャンセル"), this))
{
    setObjectName(QStringLiteral("wordDlg"));
    setWindowTitle(tr("プレイリストで選択した名前の変更"));
    setFixedSize(592, 93);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A long name makes the label wider than the dialog, which cuts it off; the tooltip still
    // holds all of it.
    Label1->setToolTip(oldName);
    Label1->move(11, 9);
    Label1->adjustSize();
    edName->setObjectName(QStringLiteral("edName"));
    edName->setGeometry(8, 27, 577, 20);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(14, 59, 75, 25);
    OKBtn->setDefault(true);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(94, 59, 75, 25);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Relies on the fixed size set above: the centre of rect() is (295, 46), subtracted because
    // move() places the top left corner.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TwordDlg::name() const
{
    return edName->text();
}

void TwordDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Selected at each showing, so typing replaces the whole name.
    edName->selectAll();
    edName->setFocus();
}
