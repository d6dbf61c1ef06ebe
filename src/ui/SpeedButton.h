#pragma once

#include <QToolButton>
#include <functional>

// Flat 20x20 picture button of a toolbar: a 16x16 icon centred, raised while
// the pointer is over it, sunken while pressed. It never takes the focus.
class TSpeedButton : public QToolButton {
    Q_OBJECT

public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    // Runs when a mouse button pressed on this button is released, wherever the
    // pointer then is; for the left button after clicked is emitted.
    std::function<void(Qt::MouseButton)> OnMouseUp;

    // What a left click does, without a pointer: clicked, then OnMouseUp.
    void Press();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Qt::MouseButtons FPressed;
};
