#pragma once
// A vertical up-down control: two arrow buttons that move a position by a
// fixed step within a range, without wrapping. The up arrow raises it.

#include <functional>

#include <QWidget>

class QToolButton;

class TUpDown : public QWidget {
    Q_OBJECT

public:
    explicit TUpDown(QWidget* parent = nullptr);

    void SetRange(int min, int max);
    void SetIncrement(int step) { FIncrement = step; }
    // Clamped to the range; calls nothing.
    void SetPosition(int position);
    int Position() const { return FPosition; }
    int Min() const { return FMin; }
    int Max() const { return FMax; }

    // Moves as a click on the arrow does, then calls OnClick.
    void ClickUp();
    void ClickDown();

    std::function<void(bool up)> OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta, bool up);
    QToolButton* FUp;
    QToolButton* FDown;
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FIncrement = 1;
};
