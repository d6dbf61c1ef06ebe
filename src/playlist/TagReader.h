#pragma once
// Reads the tags of local files off the window's thread: one worker thread
// over a queue, the playing file ahead of the rest. What was read reaches
// the event loop in batches (one hand-over for all that was read since the
// last one ran), so a folder of many thousands wakes the window a few times
// a second, not once a file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What the tags of one file say, as the window shows and tells it.
struct TTrackInfo {
    QString Title;
    QString Artist;
    QString Album;
    int TrackNumber = 0;  // 0: none
    int LengthMs = 0;     // 0: not known
    QByteArray Cover;     // the image's bytes, only for the playing file

    // "Artist - Title" when the tags have both, else the empty text.
    QString ArtistDashTitle() const;
    bool operator==(const TTrackInfo&) const = default;
};

struct TTagRead {
    QString File;
    bool Now = false;  // read as the playing file, with its cover
    TTrackInfo Info;
};

class TTagReader {
public:
    // Runs on the event loop with what was read, in the order read.
    using Done = std::function<void(std::vector<TTagRead>)>;

    // The worker starts at once and sleeps until a file is wanted.
    explicit TTagReader(Done done);
    // Gives the worker up without waiting for it: it ends after the file it
    // is reading (a read is bounded), and nothing more is handed over.
    ~TTagReader();
    TTagReader(const TTagReader&) = delete;
    TTagReader& operator=(const TTagReader&) = delete;

    // Queued behind the files wanted before.
    void Want(const QStringList& files);
    // Read next, with its cover; replaces a playing file not yet read.
    void WantNow(const QString& file);
    // Empties the queue; what is being read now is not handed over.
    void Forget();
    // Takes file out of the queue and drops it if it is being read.
    void Drop(const QString& file);

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared);
    static void handOver(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> FShared;
};
