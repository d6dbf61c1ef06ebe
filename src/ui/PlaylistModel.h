#pragma once
// The list box's lines: a view on the player's playlist, line i being the
// title of entry i as shown (a very long one cut short). Holds no copy, so a list of any length costs nothing
// until its lines are drawn. Every line has one size, set when the list is
// refreshed: its width is the list's horizontal extent.

#include <functional>

#include <QAbstractListModel>
#include <QSize>

class TAudioObject;

class TPlaylistModel : public QAbstractListModel {
public:
    explicit TPlaylistModel(TAudioObject& player, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The playlist changed as a whole: every line is read again.
    void refresh();

    void SetLineSize(QSize size) { FLineSize = size; }
    QSize LineSize() const { return FLineSize; }

    // One line changes while change() alters the playlist: the view keeps
    // its place and the selection follows a moved line.
    void MoveLine(int from, int to, const std::function<void()>& change);
    void RemoveLine(int row, const std::function<void()>& change);
    void ChangeLine(int row, const std::function<void()>& change);

private:
    TAudioObject& FPlayer;
    QSize FLineSize{0, 12};
};
