#pragma once
// The player: the engine plus the playlist and the index of the current
// entry. Steps through the list with wrap-around, adds chosen or dropped
// paths (tracks and playlist files) and passes editing and saving through.
// Runs on the GUI thread.

#include <memory>

#include <QString>
#include <QStringList>

#include "engine/AudioEngine.h"
#include "playlist/PlayListClass.h"

class TAudioObject : public TAudioEngine {
public:
    explicit TAudioObject(void* window = nullptr, snd::SoundLibrary* library = nullptr);

    void PlayNext();
    void PlayPrevious();
    void PlayTrack(int i);
    void AddFiles(const QStringList& names);
    void LoadPlaylistFile(const QString& name);
    void ClearPlaylist();
    int GetCount() const;
    QString GetTrackFile(int i) const;
    QString GetTrackTitle(int i) const;
    void DeleteTrack(int i);
    void InsertTrack(int i, const QString& file, const QString& title);
    void SavePlaylist(const QString& name);
    QString GetFileFilter() const override;

    const std::unique_ptr<TPlaylist> Playlist;
    // Index of the entry started last. Not moved by edits of the list, so it
    // may point past its end.
    int CurrentIndex = 0;
    // Set by the window; the window's end-of-track handling reads it.
    bool ContinuousPlay = false;
};
