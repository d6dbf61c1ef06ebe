/*
 * Shows the player's list to a view without keeping a copy: counts, titles and lengths are fetched
 * when asked for. Whoever changes that list therefore has to announce it through the methods here,
 * or the view goes on showing old rows.
 */
#include "ui/PlaylistModel.h"

#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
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
    if (role == Qt::DisplayRole) {
        const QString title = FPlayer.GetTrackTitle(index.row());
        return ShownText(FTags ? FTags->ShownTitle(FPlayer.GetTrackFile(index.row()), title) : title);
    }
    if (role == LengthRole) {
        // The empty text makes the delegate leave out the length box.
        if (!FTags || !FTags->ListTags())
            return QString();
        const int i = index.row();
        return LengthShown(FTags->LengthText(FPlayer.GetTrackFile(i), FPlayer.Playlist->Lengths.value(i)).toInt());
    }
    if (role == Qt::SizeHintRole)
        return FLineSize;
    return {};
}

void TPlaylistModel::refresh()
{
    beginResetModel();
    endResetModel();
}

void TPlaylistModel::tagsChanged()
{
    // With no rows the last index would be row -1, which is invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole, LengthRole});
}

// Moving row 2 to row 5 passes 6 to Qt, as row 2 still counts; moving 5 to 2 passes 2. The rows
// must differ, since Qt rejects a move onto itself.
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
    // The change comes first because views may read the row again as soon as the signal arrives.
    change();
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}
