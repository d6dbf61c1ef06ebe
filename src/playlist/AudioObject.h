#pragma once
// The player: the engine plus the playlist and the index of the current
// entry. Steps through the list with wrap-around, adds chosen or dropped
// paths (tracks, playlist files and station links) and passes editing and
// saving through. Runs on the GUI thread.

#include <deque>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "engine/AudioEngine.h"
#include "playlist/PlayListClass.h"

class ShuffleOrder;
class StationLinks;

class TAudioObject : public TAudioEngine {
public:
    explicit TAudioObject(void* window = nullptr, snd::SoundLibrary* library = nullptr);
    ~TAudioObject() override;

    void PlayNext();
    void PlayPrevious();
    void PlayTrack(int i);
    // The entry PlayNext will play, without moving; -1 on an empty list.
    int FollowingIndex() const;
    // Moves to that entry and gives its index (-1 on an empty list) without
    // playing it: PlayNext is this and Play.
    int AdvanceToFollowing();
    // The entry started last is the last the list plays before it starts
    // over: the last entry, or shuffled, the last of its round.
    bool PlaysLastEntry() const;
    // Shuffled, Next and Previous follow a ShuffleOrder over the list;
    // choosing an entry and the list's edits reach it. Off, the list is
    // stepped through in its own order.
    void SetShuffle(bool on);
    bool Shuffle() const { return FShuffle != nullptr; }
    // How many PlayNext in a row reach every entry at least once: the
    // count; shuffled, one less than two rounds, since a run across a
    // round's seam may meet some entries twice before others.
    int PassLength() const;
    // Adds tracks, addresses, the entries of playlist files, those of
    // station links (StationLinks.h) and the audio tracks of CDs (a cdda://
    // address or a drive's device path, DiscTracks.h), in the order given,
    // and plays the first added. Without station links or CDs, also inside
    // the playlist files, the add is done on return. With them, the links
    // are fetched and the discs read in the background and the whole add
    // joins the list once they are read, from the event loop, then OnAdded
    // runs; an add that then adds nothing leaves the player alone. Adds
    // join in the order they were made.
    void AddFiles(const QStringList& names);
    // The same, tracks told by the given formats rather than the engine's.
    void AddFiles(const QStringList& names, TrackFormats formats);
    // What the last add left out that more formats would have added.
    struct SkippedFormats {
        int count = 0;
        QString format;  // the first one's, as MoreFormatsName names it
    };
    const SkippedFormats& LastSkipped() const { return FLastSkipped; }
    // True while an add waits for its station links or discs.
    bool AddsPending() const { return !FPending.empty(); }
    // Gives up every add still waiting, at once: its fetches end (a disc
    // being read is left to finish on its own), nothing of it joins.
    void AbandonAdds();
    std::function<void()> OnAdded;
    void LoadPlaylistFile(const QString& name);
    void ClearPlaylist();
    int GetCount() const;
    QString GetTrackFile(int i) const;
    QString GetTrackTitle(int i) const;
    void DeleteTrack(int i);
    void InsertTrack(int i, const QString& file, const QString& title);
    // The entry at from, deleted and inserted again at to under title (its
    // length "0"); to the shuffled order it stays the entry it was.
    void MoveTrack(int from, int to, const QString& title);
    void SavePlaylist(const QString& name);
    QString GetFileFilter() const override;

    const std::unique_ptr<TPlaylist> Playlist;
    // Index of the entry started last. Not moved by edits of the list, so it
    // may point past its end.
    int CurrentIndex = 0;
    // Set by the window; the window's end-of-track handling reads it.
    bool ContinuousPlay = false;

private:
    struct PendingAdd;

    std::unique_ptr<PendingAdd> stage(const QStringList& names, TrackFormats formats);
    static void stageEntries(PendingAdd& add, const QString& name, const QString& defaultDrive);
    void readDone(PendingAdd* add);
    void commit(PendingAdd& add, bool playAlways);
    void syncShuffle();

    std::deque<std::unique_ptr<PendingAdd>> FPending;
    std::unique_ptr<ShuffleOrder> FShuffle;  // null when not shuffled
    SkippedFormats FLastSkipped;
};
