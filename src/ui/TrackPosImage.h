#pragma once
// The position strip: shows the image the status tick drew, and reports a
// press of any mouse button with its x so the window can seek.

#include <functional>

#include <QImage>
#include <QWidget>

class TTrackPosImage : public QWidget {
public:
    explicit TTrackPosImage(QWidget* parent = nullptr);

    // Shows a copy of the image (it is drawn again on every change).
    void setImage(const QImage& image);
    const QImage& image() const { return FImage; }

    std::function<void(int x)> OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage FImage;
};
