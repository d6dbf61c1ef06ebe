/*
 * Keeps a position within a range and moves it by two auto-repeating arrow buttons. Clicks and
 * direct calls to ClickUp or ClickDown share one path through step, which clamps by SetPosition
 * and then reports through OnClick.
 */
#include "ui/UpDown.h"

#include "ui/Accessibility.h"

#include <algorithm>

#include <QToolButton>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), FUp(new QToolButton(this)), FDown(new QToolButton(this))
{
    InstallAccessibleFactory();
    FUp->setArrowType(Qt::UpArrow);
    FDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {FUp, FDown}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setIconSize(QSize(7, 7));
    }
    FUp->setAccessibleName(tr("上へ"));
    FDown->setAccessibleName(tr("下へ"));
    connect(FUp, &QToolButton::clicked, this, [this] { ClickUp(); });
    connect(FDown, &QToolButton::clicked, this, [this] { ClickDown(); });
}

void TUpDown::resizeEvent(QResizeEvent*)
{
    // An odd pixel goes to the lower button: height 21 gives 10 and 11.
    const int half = height() / 2;
    FUp->setGeometry(0, 0, width(), half);
    FDown->setGeometry(0, half, width(), height() - half);
}

void TUpDown::SetRange(int min, int max)
{
    FMin = min;
    // A max below min collapses the range to min, as std::clamp needs ordered bounds.
    FMax = std::max(min, max);
    FPosition = std::clamp(FPosition, FMin, FMax);
}

void TUpDown::SetPosition(int position)
{
    FPosition = std::clamp(position, FMin, FMax);
}

void TUpDown::ClickUp()
{
    step(FIncrement, true);
}

void TUpDown::ClickDown()
{
    step(-FIncrement, false);
}

void TUpDown::step(int delta, bool up)
{
    // Moved first, so OnClick sees the new position; it is called at a limit too.
    SetPosition(FPosition + delta);
    if (OnClick)
        OnClick(up);
}
