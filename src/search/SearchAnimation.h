#pragma once
// The progress dialog's looping picture, drawn by us: 1 a magnifier over a
// folder, 2 a magnifier over a document, 3 over a computer, 4 sheets flying
// from folder to folder, 5 one sheet flying, 6 a sheet dropping into a bin,
// 7 sheets leaving the bin, 8 a sheet crossed out and fading.

#include <QTimer>
#include <QWidget>

class TSearchAnimation : public QWidget {
public:
    static constexpr int kClipWidth = 272;
    static constexpr int kClipHeight = 60;
    static constexpr int kFrameCount = 16;
    static constexpr int kFrameInterval = 75;  // ms

    explicit TSearchAnimation(QWidget* parent = nullptr);

    // 1..8; anything else draws nothing.
    void SetKind(int kind);
    int Kind() const { return FKind; }

    // Plays from the first frame to the last, over and over.
    void Play();
    void Stop();
    bool Playing() const { return FTimer.isActive(); }
    int Frame() const { return FFrame; }
    // Moves on one frame, wrapping after the last.
    void StepFrame();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer FTimer;
    int FKind = 0;
    int FFrame = 0;
};
