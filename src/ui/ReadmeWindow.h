#pragma once
// The readme in a window of our own, for desktops without an opener for
// text files: read-only, scrollable, closed with Esc or the close box.

#include <QDialog>

class QPlainTextEdit;

class TReadmeWindow : public QDialog {
    Q_OBJECT

public:
    explicit TReadmeWindow(QWidget* parent = nullptr);

    // Reads the file (UTF-8, or CP932 as our other text files); false, and
    // nothing shown, when it is missing, unreadable or not a text file.
    bool Load(const QString& fileName);
    // Scrolls the shown window to the first line that is heading, if any.
    void ScrollTo(const QString& heading);

    QPlainTextEdit* Text;
};
