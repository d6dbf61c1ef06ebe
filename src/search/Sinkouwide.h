#pragma once
// The small modeless dialog shown while a file search runs: a looping
// picture, the path of the entry just found, a bar counting the entries
// against a ceiling, and a Cancel button. Three free functions drive it;
// whether a dialog is shown is decided by looking for its window, not by a
// variable. All of it runs on the GUI thread.

#include <cstdint>
#include <vector>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;
class TSearchAnimation;

class TDlgSinkouwide : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 412;
    static constexpr int kDesignHeight = 135;
    static constexpr int kLineHeight = 12;

    TDlgSinkouwide();
    ~TDlgSinkouwide() override;

    // The first live window of this class, or null.
    static TDlgSinkouwide* FindWindow();

    // The line at the top: the strip is cleared and the text drawn anew.
    // Drawing is held back to a few times a second while a search reports
    // thousands of entries.
    void SetLine(const QString& text);
    const QString& Line() const { return FLine; }

    void btnToriyameClick();

    TSearchAnimation* anmSinkou;
    QProgressBar* pbSinkou;
    QPushButton* btnToriyame;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString FLine;
    QElapsedTimer FLineDrawn;
    QTimer FLineTimer;

    static std::vector<TDlgSinkouwide*> FLive;
};

// Creates and shows the dialog; false, changing nothing, when one is shown.
// animation & 0x7F picks the picture 1..8; anything else shows none and
// makes the dialog 60 pixels shorter. Without cancelEnabled the button is
// disabled and out of sight.
bool ShowProgress(bool cancelEnabled, const QString& caption, int32_t minimum, int32_t maximum, uint8_t animation);

// Runs pending events, then, while a dialog is shown, counts one entry when
// step is set and shows text. False when the search is to stop: Cancel was
// clicked or the count passed the maximum; the dialog then goes away at the
// next event pump. Without a dialog: true.
bool UpdateProgress(bool step, const QString& text);

// Destroys a shown dialog at once; nothing without one.
void CloseProgress();
