#pragma once
// The rename dialog: shows the old title and lets the user type a new one.
// Enter accepts, Escape and the close box cancel.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TwordDlg : public QDialog {
    Q_OBJECT

public:
    explicit TwordDlg(const QString& oldName, QWidget* parent = nullptr);

    // The text as typed: not trimmed, possibly empty.
    QString name() const;

    QLabel* Label1;
    QLineEdit* edName;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};
