// The least a Qt window does to move two needles and a spectrum twenty
// times a second: three child widgets where the player has its meters, each
// a kept image of which a small part changes per tick and is repainted, and
// nothing else (no sound, no list, no other timer). bench/footprint runs it
// beside the players, so their CPU can be read against what the toolkit and
// the machine cost for the meters alone.

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <array>

namespace {

class Picture : public QWidget {
public:
    Picture(QWidget* parent, QRect place) : QWidget(parent), FImage(place.size(), QImage::Format_RGB32)
    {
        setGeometry(place);
        setAttribute(Qt::WA_OpaquePaintEvent);
        FImage.fill(Qt::black);
    }

    // A column moves on, as a needle or a bar top does.
    void step()
    {
        const int x = FTick++ % FImage.width();
        const QRect changed(x, 0, 3, FImage.height());
        QPainter(&FImage).fillRect(changed, (FTick & 1) != 0 ? Qt::green : Qt::darkBlue);
        update(changed);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.drawImage(event->rect(), FImage, event->rect());
    }

private:
    QImage FImage;
    int FTick = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(261, 430);
    // The meters' places in the player's panel.
    std::array<Picture*, 3> pictures{new Picture(&window, QRect(0, 0, 65, 50)),
                                     new Picture(&window, QRect(64, 0, 65, 50)),
                                     new Picture(&window, QRect(130, 0, 130, 41))};
    QTimer tick;
    tick.setInterval(50);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (Picture* picture : pictures)
            picture->step();
    });
    window.show();
    tick.start();
    return app.exec();
}
