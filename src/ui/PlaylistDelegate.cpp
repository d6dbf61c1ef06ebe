/*
 * Paints a playlist row in layers, selection fill, title, length box and focus frame, each over
 * the one before. Texts and row size are asked of the model by role, and nothing is kept between
 * calls. The title is placed by the row's rectangle, but the length goes by the viewport, so it
 * stays in sight when rows are wider than the view.
 */
#include "ui/PlaylistDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>

#include <algorithm>

#include "ui/PlaylistModel.h"

void TPlaylistDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QRect line = option.rect;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        line.setRight(std::max(line.right(), view->viewport()->width() - 1));
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    if (selected)
        painter->fillRect(line, option.palette.color(group, QPalette::Highlight));
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    // The length at the visible right edge, over a title that runs under it.
    if (const QString length = index.data(TPlaylistModel::LengthRole).toString(); !length.isEmpty()) {
        // Of the 4 spare pixels, 2 end up right of the digits and 2 part them from the title. In a
        // viewport 200 wide, a 30 pixel text gives a box 34 wide, from 166 to 199.
        const int width = painter->fontMetrics().horizontalAdvance(length) + 4;
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        const int right = view ? view->viewport()->width() - 1 : option.rect.right();
        const QRect box(right - width + 1, option.rect.top(), width, option.rect.height());
        painter->fillRect(box, selected ? option.palette.color(group, QPalette::Highlight)
                                        : option.palette.color(group, QPalette::Base));
        painter->drawText(box.adjusted(0, 0, -2, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, length);
    }
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        // Copies the row's state and palette through the base class; it overwrites rect too, so
        // the widened line must be set afterwards.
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
