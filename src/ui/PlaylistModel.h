#pragma once
// The list box's lines: a view on the player's playlist, line i being the
// title of entry i. Holds no copy, so a list of any length costs nothing
// until its lines are drawn.

#include <QAbstractListModel>

class TAudioObject;

class TPlaylistModel : public QAbstractListModel {
public:
    explicit TPlaylistModel(TAudioObject& player, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The playlist changed as a whole: every line is read again.
    void refresh();

private:
    TAudioObject& FPlayer;
};
