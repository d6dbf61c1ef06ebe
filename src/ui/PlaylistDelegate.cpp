/*
 * Paints one playlist line and reports its size. The selection fill and the focus frame span the
 * visible width, while the text keeps to the item's own rectangle. Colours come from the option's
 * palette, in its active or inactive group.
 */
#include "ui/PlaylistDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <algorithm>

void TPlaylistDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect line = option.rect;
    // An item narrower than the viewport is widened to the viewport's last pixel; a wider one
    // keeps its own right edge.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        line.setRight(std::max(line.right(), view->viewport()->width() - 1));
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    if (selected)
        painter->fillRect(line, option.palette.color(group, QPalette::Highlight));
    // The font and pen set here must not leak into the next line, which is drawn with the same
    // painter.
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Only the base fields, such as state and palette, are copied; the rectangle is then
        // replaced by the widened one.
        focus.QStyleOption::operator=(option);
        focus.rect = line;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Base);
        const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

QSize TPlaylistDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    return index.data(Qt::SizeHintRole).toSize();
}
