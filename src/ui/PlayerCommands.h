#pragma once
// What a second controller (the desktop's media controls) may ask of the
// player: the window's own commands, each doing what its button or control
// does, and the state the window shows. No widget is reached through it.
// All calls on the GUI thread.

#include <QByteArray>
#include <QString>

// What the window shows of the current track, cut as it cuts long texts.
struct TrackTitles {
    QString Title;    // the playlist's title of the entry, else one made from its name; empty with no track
    QString Station;  // what a stream says of itself; empty for files and silent streams
    QString Song;
    // What the playing file's tags say, whatever the window shows (empty
    // for none, or while they are read); the cover's image bytes.
    QString TagTitle;
    QString Artist;
    QString Album;
    int TrackNumber = 0;
    int TagLengthMs = 0;
    QByteArray Cover;
    bool operator==(const TrackTitles&) const = default;
};

class PlayerCommands {
public:
    virtual ~PlayerCommands() = default;

    // The window: brought forward and activated (not while quitting), or
    // closed as every other way of quitting closes it.
    virtual void Raise() = 0;
    virtual void Quit() = 0;

    // Transport, as the buttons do it: Play resumes a paused track, else
    // plays the current one from its start.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    // Moves the current track to ms from its start; nothing is clamped.
    virtual void SeekTo(int ms) = 0;
    // Adds a file, folder or address to the playlist and plays it, as a name
    // on the command line is; ignored while an add is still gathering names.
    virtual void Open(const QString& name) = 0;

    // State. State() holds TAudioEngine's State values; times are in ms and
    // never negative, a length of 0 meaning unknown.
    virtual int State() const = 0;
    virtual QString FileName() const = 0;  // the current track's file or address; empty with none
    virtual TrackTitles Titles() const = 0;
    virtual int Position() const = 0;
    virtual int Length() const = 0;
    virtual int TrackCount() const = 0;

    // The volume knob, 0..100; setting it moves the knob, which the engine hears.
    virtual int Volume() const = 0;
    virtual void SetVolume(int volume) = 0;
    // Single repeat, as its check box sets it.
    virtual bool SingleRepeatOn() const = 0;
    virtual void SetSingleRepeat(bool on) = 0;
    // Shuffle, as its item in the options submenu sets it.
    virtual bool ShuffleOn() const = 0;
    virtual void SetShuffle(bool on) = 0;
};
