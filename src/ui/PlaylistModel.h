#pragma once
// The list box's lines: a view on the player's playlist, line i being the
// title of entry i as shown (a very long one cut short). Holds no copy, so a list of any length costs nothing
// until its lines are drawn. Every line has one size, set when the list is
// refreshed: its width is the list's horizontal extent. With tags shown, a
// line is the entry's shown title (TagShelf.h) and LengthRole its length.

#include <functional>

#include <QAbstractListModel>
#include <QSize>

class TAudioObject;
class TTagShelf;

class TPlaylistModel : public QAbstractListModel {
public:
    // The length text of a line ("3:25"), empty when none is shown.
    static constexpr int LengthRole = Qt::UserRole + 1;

    explicit TPlaylistModel(TAudioObject& player, QObject* parent = nullptr);
    void SetTags(const TTagShelf* tags) { FTags = tags; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The playlist changed as a whole: every line is read again.
    void refresh();
    // Tags arrived: the lines are drawn again, the list keeps its place.
    void tagsChanged();

    void SetLineSize(QSize size) { FLineSize = size; }
    QSize LineSize() const { return FLineSize; }

    // One line changes while change() alters the playlist: the view keeps
    // its place and the selection follows a moved line.
    void MoveLine(int from, int to, const std::function<void()>& change);
    void RemoveLine(int row, const std::function<void()>& change);
    void ChangeLine(int row, const std::function<void()>& change);

private:
    TAudioObject& FPlayer;
    const TTagShelf* FTags = nullptr;
    QSize FLineSize{0, 12};
};
