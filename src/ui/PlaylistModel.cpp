#include "ui/PlaylistModel.h"

#include "playlist/AudioObject.h"
#include "ui/ShownText.h"

TPlaylistModel::TPlaylistModel(TAudioObject& player, QObject* parent) : QAbstractListModel(parent), FPlayer(player) {}

int TPlaylistModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FPlayer.GetCount();
}

QVariant TPlaylistModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return ShownText(FPlayer.GetTrackTitle(index.row()));
    if (role == Qt::SizeHintRole)
        return FLineSize;
    return {};
}

void TPlaylistModel::refresh()
{
    beginResetModel();
    endResetModel();
}

void TPlaylistModel::MoveLine(int from, int to, const std::function<void()>& change)
{
    // Qt names the place before which the line lands, counted before the move.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    change();
    endMoveRows();
}

void TPlaylistModel::RemoveLine(int row, const std::function<void()>& change)
{
    beginRemoveRows(QModelIndex(), row, row);
    change();
    endRemoveRows();
}

void TPlaylistModel::ChangeLine(int row, const std::function<void()>& change)
{
    change();
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}
