#pragma once
// Draws one list box line: the title 2 pixels from the left, never elided
// (the model already cut a very long one to its shown length), on the
// selection colour across the whole visible width when selected; a length,
// when the line has one, at the visible right edge.

#include <QStyledItemDelegate>

class TPlaylistDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
