#pragma once
// The dialog of "open an address": a few lines to type or paste addresses
// into, one a line, in the rename dialog's shape. Enter accepts (Shift and
// Enter starts a new line); Escape and the close box cancel.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAddressDlg : public QDialog {
    Q_OBJECT

public:
    explicit TAddressDlg(QWidget* parent = nullptr);

    QString text() const;

    QLabel* Label1;
    QPlainTextEdit* edAddress;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
