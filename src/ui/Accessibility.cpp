/*
 * Gives the program's own widgets their accessibility interfaces and keeps names and values
 * current. InstallAccessibleFactory hands windowControls to Qt, which calls it with a class name
 * when a widget's interface is first asked for. NameFromHint and OnLanguageChange work apart from
 * that: each hangs a small event filter on the widget, owned by it, that redoes the name when the
 * hint or the language changes. The last two functions send events to a screen reader.
 */
#include "ui/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/Knob.h"
#include "ui/SpeedButton.h"
#include "ui/TrackPosImage.h"

namespace {

// The knob as a dial whose value a screen reader reads and sets; a set
// value goes through SetPosition, as a key on the knob would.
class TAccessibleKnob : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TAccessibleKnob(TKnob* knob) : QAccessibleWidget(knob, QAccessible::Dial) {}

    // The result is an untyped pointer, so the cast to the second base must be made here: that
    // base lies at another address than the object's first one. Without this override Qt would
    // find no value interface and treat the knob as having no value.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(knob()->Position());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return knob()->Position(); }
    void setCurrentValue(const QVariant& value) override
    {
        bool ok = false;
        const double v = value.toDouble(&ok);
        // NaN would pass through the clamp unchanged and has no integer to round to, and
        // std::clamp needs its lower bound not above the upper. Clamping before the conversion
        // also keeps huge values within int. With a range of 0 to 100, 250 becomes 100 and 41.6
        // becomes 42.
        if (ok && !std::isnan(v) && knob()->Max() >= knob()->Min())
            knob()->SetPosition(int(std::lround(std::clamp(v, double(knob()->Min()), double(knob()->Max())))));
    }
    QVariant maximumValue() const override { return knob()->Max(); }
    QVariant minimumValue() const override { return knob()->Min(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    // The constructor accepts nothing but a TKnob, so the cast from the stored widget holds. The
    // other two classes rely on the same rule.
    TKnob* knob() const { return static_cast<TKnob*>(widget()); }
};

// The picture button: pressed as a left click is, its release included.
class TAccessibleSpeedButton : public QAccessibleWidget {
public:
    explicit TAccessibleSpeedButton(TSpeedButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = false;  // it never takes the focus
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // The button is also the timer's context object, so the call is dropped if the button is
    // destroyed before the timer fires. Whether it is enabled is judged when the request comes in.
    void doAction(const QString& actionName) override
    {
        // After the call is answered: a press may open a modal dialog, and
        // the screen reader that asked would wait on the bus until it closed.
        if (actionName == pressAction() && button()->isEnabled())
            QTimer::singleShot(0, button(), [b = button()] { b->Press(); });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TSpeedButton* button() const { return static_cast<TSpeedButton*>(widget()); }
};

// The position strip: its name says what it shows ("title, 1:23 / 4:56"),
// its value is the position in seconds.
class TAccessibleStrip : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TAccessibleStrip(TTrackPosImage* strip) : QAccessibleWidget(strip, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        const TTrackPosImage::Spoken& s = strip()->spoken();
        if (t == QAccessible::Name) {
            // Without a time there is nothing to report, and the widget's ordinary name is used.
            // With a time but no title, the time alone is the name.
            if (s.time.isEmpty())
                return QAccessibleWidget::text(t);
            return s.title.isEmpty() ? s.time : s.title + QStringLiteral(", ") + s.time;
        }
        if (t == QAccessible::Value)
            return s.time;
        return QAccessibleWidget::text(t);
    }
    // Whole seconds, rounded down: 83999 ms reads as 83. The maximum is divided in the same way,
    // so both share one scale.
    QVariant currentValue() const override { return strip()->spoken().positionMs / 1000; }
    void setCurrentValue(const QVariant&) override {}  // seeking is the strip's press, not a value
    QVariant maximumValue() const override { return strip()->spoken().lengthMs / 1000; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    TTrackPosImage* strip() const { return static_cast<TTrackPosImage*>(widget()); }
};

// Qt asks with the object's own class name first and then with those of its base classes, until
// something other than null comes back. A subclass without an entry thus gets its base's
// interface, and null leaves standard widgets to Qt. The matched name is what makes each cast
// below valid. Qt takes ownership of the returned object.
QAccessibleInterface* windowControls(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("TKnob"))
        return new TAccessibleKnob(static_cast<TKnob*>(widget));
    if (className == QLatin1String("TSpeedButton"))
        return new TAccessibleSpeedButton(static_cast<TSpeedButton*>(widget));
    if (className == QLatin1String("TTrackPosImage"))
        return new TAccessibleStrip(static_cast<TTrackPosImage*>(widget));
    if (className == QLatin1String("TUpDown") || className == QLatin1String("TPanel"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("TAnalogMeter") || className == QLatin1String("TGaugePaintBox"))
        return new QAccessibleWidget(widget, QAccessible::Chart);
    return nullptr;
}

// Installed on its parent alone, so watched is that widget. Qt sends ToolTipChange after storing
// the new hint, so toolTip() already gives it. Returning false lets the widget handle the event as
// well.
class THintNamer : public QObject {
public:
    explicit THintNamer(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTipChange) {
            auto* widget = static_cast<QWidget*>(watched);
            widget->setAccessibleName(HintName(widget->toolTip()));
        }
        return false;
    }
};

// A filter runs before the widget's own handler, so rename must not count on texts that the widget
// has yet to translate in its changeEvent. What rename captures has to live as long as the widget,
// which owns this object.
class TLanguageWatch : public QObject {
public:
    TLanguageWatch(QWidget* widget, std::function<void()> rename) : QObject(widget), FRename(std::move(rename))
    {
        widget->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange)
            FRename();
        return false;
    }

private:
    std::function<void()> FRename;
};

}  // namespace

void InstallAccessibleFactory()
{
    // The initializer runs on the first call only, so every control's constructor may call this.
    static const bool installed = [] {
        QAccessible::installFactory(windowControls);
        return true;
    }();
    (void)installed;
}

QString HintName(const QString& hint)
{
    // Looks for the earliest of the three marks, the last being the full-width parenthesis.
    // "Volume(wheel)[V]" has marks at 6 and 13, so it is cut at 6 and gives "Volume". "[H] Play"
    // is cut at 0, leaves nothing and comes back whole.
    qsizetype cut = hint.size();
    for (const QChar mark : {QChar(u'['), QChar(u'('), QChar(0xFF08)}) {
        const qsizetype at = hint.indexOf(mark);
        if (at >= 0 && at < cut)
            cut = at;
    }
    const QString name = hint.left(cut).trimmed();
    return name.isEmpty() ? hint.trimmed() : name;
}

void NameFromHint(QWidget* widget)
{
    // The filter sees only later changes, so the present hint is applied at once.
    widget->setAccessibleName(HintName(widget->toolTip()));
    new THintNamer(widget);
}

void OnLanguageChange(QWidget* widget, std::function<void()> rename)
{
    new TLanguageWatch(widget, std::move(rename));
}

void AccessibleNameChanged(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void AccessibleValueChanged(QWidget* widget, int value)
{
    if (!QAccessible::isActive())
        return;
    // The event carries the caller's number, while a screen reader that asks by itself gets
    // currentValue: the position for the knob, seconds for the strip.
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}
