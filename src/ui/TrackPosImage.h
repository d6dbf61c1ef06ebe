#pragma once
// The position strip: shows the image the status tick drew, and reports a
// press of any mouse button with its x so the window can seek. With drags
// taken, a press that then moves further than a click's wobble becomes a
// drag: its moves and its release are reported too.

#include <functional>
#include <optional>

#include <QImage>
#include <QString>
#include <QWidget>

class TTrackPosImage : public QWidget {
    Q_OBJECT

public:
    explicit TTrackPosImage(QWidget* parent = nullptr);

    // Shows a copy of the image (it is drawn again on every change).
    void setImage(const QImage& image);
    const QImage& image() const { return FImage; }

    // Off by default: every move is left alone, as for a plain image.
    void setDragTaken(bool taken);
    bool dragTaken() const { return FDragTaken; }
    bool dragging() const { return FDragging; }

    // What a screen reader is told the strip shows; set only while one listens.
    struct Spoken {
        QString title;
        QString time;  // "1:23 / 4:56"
        int positionMs = 0;
        int lengthMs = 0;
        bool operator==(const Spoken&) const = default;
    };
    void setSpoken(const Spoken& spoken);
    const Spoken& spoken() const { return FSpoken; }

    std::function<void(int x)> OnMouseDown;
    // x within the strip, 0..width - 1, wherever the pointer is.
    std::function<void(int x)> OnDrag;
    // The drag ended: released at x, or given up (no x) when the button
    // was found no longer held.
    std::function<void(std::optional<int> x)> OnDragEnd;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int stripX(double x) const;
    // Ends the press being followed; a drag it became ends released at x,
    // or given up without one.
    void forgetPress(std::optional<int> releasedAt = std::nullopt);

    QImage FImage;
    Spoken FSpoken;
    bool FDragTaken = false;
    Qt::MouseButton FPressed = Qt::NoButton;  // the button of the press being followed
    int FPressX = 0;
    bool FDragging = false;
};
