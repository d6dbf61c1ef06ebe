#pragma once
// The tags the window shows and tells: those of the list's local files
// while titles from tags are chosen, and always those of the playing file
// (with its cover), which the desktop's media controls are told. Tags are
// read only where they are shown: with the choice off no list entry is
// read, and the playing file only once it is asked for. Event loop only.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "playlist/TagReader.h"

class TPlaylist;

class TTagShelf {
public:
    // Runs after tags arrived, with the titles the list shows anew
    // ("Artist - Title"; while list tags are on); now: the playing file's
    // tags were among them.
    using Arrived = std::function<void(const std::vector<QString>& titles, bool now)>;

    explicit TTagShelf(Arrived arrived);
    ~TTagShelf();
    TTagShelf(const TTagShelf&) = delete;
    TTagShelf& operator=(const TTagShelf&) = delete;

    // On: the files of every entry listed from now on are read; off: what
    // was read of the list is forgotten and nothing more is read of it.
    void SetListTags(bool on);
    bool ListTags() const { return FListTags; }
    // The list's entries, after an add: the local files not yet known are
    // read, in list order.
    void Listed(const QStringList& files);
    // An entry was deleted from list: its file is forgotten (and any read
    // of it dropped) unless another entry names it.
    void Unlisted(const QString& file, const TPlaylist& list);
    // The list was cleared.
    void Cleared();
    // What a listed file's tags say; null while unread or unknown.
    const TTrackInfo* Find(const QString& file) const;

    // The file that plays: read ahead of the list, with its cover, once
    // per change of file. Empty: none plays.
    void Playing(const QString& file);
    // Its tags, once read; null before.
    const TTrackInfo* Now(const QString& file) const;

    // The shown title of an entry: "Artist - Title" from the tags of file
    // while list tags are on, unless title is one someone chose (renamed,
    // given by a playlist); else title itself.
    QString ShownTitle(const QString& file, const QString& title) const;
    // The entry's length in whole seconds as a PLS would carry it: from
    // the tags while list tags are on, else length as it stands.
    QString LengthText(const QString& file, const QString& length) const;

    // Reads still under way: list files and the playing one.
    int Pending() const { return FPending; }
    // Whether any tags were read since the list was last cleared.
    bool HasRead() const { return FHasRead; }

private:
    void arrived(std::vector<TTagRead> read);

    Arrived FArrived;
    bool FListTags = false;
    // Listed local files: read (a value) or waiting (none).
    QHash<QString, std::optional<TTrackInfo>> FList;
    int FPending = 0;
    bool FHasRead = false;
    QString FNowFile;
    std::optional<TTrackInfo> FNow;
    std::unique_ptr<TTagReader> FReader;
};

// "m:ss" ("h:mm:ss" from an hour) of a length in whole seconds; the empty
// text for none.
QString LengthShown(int seconds);
