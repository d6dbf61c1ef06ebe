#include "ui/SpeedButton.h"

#include "ui/Accessibility.h"

#include <QMouseEvent>
#include <QPainter>

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent)
{
    InstallAccessibleFactory();
    setFocusPolicy(Qt::NoFocus);
    setAutoRaise(true);
    setIconSize(QSize(16, 16));
    resize(20, 20);
}

void TSpeedButton::Press()
{
    click();
    if (OnMouseUp)
        OnMouseUp(Qt::LeftButton);
}

QSize TSpeedButton::sizeHint() const
{
    return {20, 20};
}

void TSpeedButton::mousePressEvent(QMouseEvent* event)
{
    FPressed |= event->button();
    if (event->button() == Qt::LeftButton)
        QToolButton::mousePressEvent(event);
    // Right and middle presses are kept here too, so their release comes back
    // to this button instead of going to the parent.
    event->accept();
}

void TSpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    const bool wasPressed = FPressed.testFlag(button);
    FPressed &= ~Qt::MouseButtons(button);
    // The button comes up first: a handler may open a modal dialog.
    if (button == Qt::LeftButton)
        QToolButton::mouseReleaseEvent(event);
    event->accept();
    if (wasPressed && OnMouseUp)
        OnMouseUp(button);
}

void TSpeedButton::enterEvent(QEnterEvent* event)
{
    update();
    QToolButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event)
{
    update();
    QToolButton::leaveEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    const QRect r = rect();
    const bool enabled = isEnabled();
    const bool down = enabled && (isDown() || isChecked());
    const bool hover = enabled && underMouse();

    // Classic bevel: light top-left and dark bottom-right edges when raised,
    // the reverse when sunken; nothing at rest.
    if (down || hover) {
        const QColor light = pal.color(QPalette::Light);
        const QColor dark = pal.color(QPalette::Dark);
        const QColor topLeft = down ? dark : light;
        const QColor bottomRight = down ? light : dark;
        if (down)
            p.fillRect(r.adjusted(1, 1, -1, -1), pal.color(QPalette::Midlight));
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        p.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }

    const QSize size = iconSize();
    QRect target(QPoint((r.width() - size.width()) / 2, (r.height() - size.height()) / 2), size);
    if (down)
        target.translate(1, 1);
    icon().paint(&p, target, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
}
