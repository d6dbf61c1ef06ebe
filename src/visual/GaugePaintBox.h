#pragma once
// The spectrum's place on the window: shows the last picture copied into
// it, and repaints only when a copy changed what it shows.

#include <QImage>
#include <QWidget>

class TGaugePaintBox : public QWidget {
    Q_OBJECT

public:
    explicit TGaugePaintBox(QWidget* parent = nullptr);

    // Copies the picture's pixels into the box's own image: no allocation
    // once the sizes match.
    void Present(const QImage& picture);
    const QImage& Image() const { return FImage; }
    // How many copies changed the picture (and so asked for a repaint).
    int Changes() const { return FChanges; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FImage;
    int FChanges = 0;
};
