#include "ui/WindowMove.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "ui/Panel.h"

bool CompositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

TWindowMove::TWindowMove(QWidget* window, std::function<bool(QWindow*)> startMove)
    : FWindow(window), FStartMove(std::move(startMove))
{
    if (!FStartMove)
        FStartMove = [](QWindow* w) { return w->startSystemMove(); };
    qApp->installEventFilter(this);
}

TWindowMove::~TWindowMove()
{
    qApp->removeEventFilter(this);
}

// The window itself and its plain panels; every other subclass of QFrame
// (a label, the list, the progress bar) is a control or shows something.
bool TWindowMove::IsBackground(const QWidget* widget) const
{
    if (!widget || !FWindow || widget->window() != FWindow)
        return false;
    const QMetaObject* kind = widget->metaObject();
    return widget == FWindow || kind == &QFrame::staticMetaObject || kind == &TPanel::staticMetaObject;
}

bool TWindowMove::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !FWindow || widget->window() != FWindow)
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        // Judged by the widget under the pointer: a press a label ignores
        // reaches its panel next, and would look like one on the panel.
        FPressAt = mouse->globalPosition().toPoint();
        QWidget* under = FWindow->childAt(FWindow->mapFromGlobal(FPressAt));
        FPressed = mouse->button() == Qt::LeftButton && IsBackground(under ? under : FWindow.data());
    } else if (type == QEvent::MouseButtonRelease) {
        FPressed = false;
    } else if (FPressed && (mouse->buttons() & Qt::LeftButton)
               && (mouse->globalPosition().toPoint() - FPressAt).manhattanLength()
                      >= QApplication::startDragDistance()) {
        // A plain click stays a click; the drag is handed over once.
        FPressed = false;
        if (QWindow* handle = FWindow ? FWindow->windowHandle() : nullptr)
            FStartMove(handle);
    }
    return QObject::eventFilter(watched, event);
}
