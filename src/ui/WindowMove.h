#pragma once
// Where the compositor, not the program, places windows (Wayland): a left
// drag on the window's background or a bare panel moves the window, as a
// title bar would. Controls keep their own presses.

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

// True on a Wayland platform: no window there learns or sets its place.
bool CompositorPlacesWindows();

class TWindowMove : public QObject {
public:
    // The move is the compositor's (QWindow::startSystemMove) unless given.
    explicit TWindowMove(QWidget* window, std::function<bool(QWindow*)> startMove = {});
    ~TWindowMove() override;

    // True when a press on this widget belongs to the window, not a control.
    bool IsBackground(const QWidget* widget) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> FWindow;
    std::function<bool(QWindow*)> FStartMove;
    bool FPressed = false;
    QPoint FPressAt;
};
