#include "ui/PlaylistModel.h"

#include "playlist/AudioObject.h"

TPlaylistModel::TPlaylistModel(TAudioObject& player, QObject* parent)
    : QAbstractListModel(parent), FPlayer(player)
{
}

int TPlaylistModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FPlayer.GetCount();
}

QVariant TPlaylistModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return FPlayer.GetTrackTitle(index.row());
}

void TPlaylistModel::refresh()
{
    beginResetModel();
    endResetModel();
}
