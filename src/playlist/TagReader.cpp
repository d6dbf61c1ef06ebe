/*
 * Reads tags on one detached worker thread and returns them in batches to the event loop. Callers
 * fill a queue and a single urgent slot in a block of state that worker and owner hold jointly.
 * The worker takes one file at a time, reads it and appends the result; a result that finds no
 * hand-over pending posts one queued call, which collects all that has gathered. Once the worker
 * runs, that block is touched only under its mutex, while the file read and the callback run
 * outside it.
 */
#include "playlist/TagReader.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "base/FileNameCodec.h"
#include "tags/TrackTags.h"

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

TTrackInfo infoOf(const tags::TrackTags& t)
{
    TTrackInfo info;
    info.Title = fromUtf8(t.title);
    info.Artist = fromUtf8(t.artist);
    info.Album = fromUtf8(t.album);
    info.TrackNumber = t.trackNumber;
    // A length that is zero, negative or too large for an int becomes 0.
    info.LengthMs = t.lengthMs > 0 && t.lengthMs < INT_MAX ? int(t.lengthMs) : 0;
    info.Cover = QByteArray(t.cover.data(), qsizetype(t.cover.size()));
    return info;
}

}  // namespace

QString TTrackInfo::ArtistDashTitle() const
{
    if (Artist.isEmpty() || Title.isEmpty())
        return {};
    return Artist + QStringLiteral(" - ") + Title;
}

struct TTagReader::Shared {
    std::mutex lock;
    std::condition_variable wake;
    // The rest under lock.
    Done done;
    // Checked by the worker before and after a read and by a hand-over already posted, so neither
    // goes on for an owner that is gone.
    bool abandoned = false;
    std::deque<QString> queue;
    std::optional<QString> now;
    QString reading;          // the file the worker reads, empty between reads
    // A read under way cannot be stopped, so this marks its result to be thrown away when it ends.
    bool readingDropped = false;
    std::vector<TTagRead> read;  // not yet handed over
    // True from posting a hand-over until it runs: if 300 files are read in between, one call
    // brings all 300.
    bool handOverPosted = false;
};

TTagReader::TTagReader(Done done) : FShared(std::make_shared<Shared>())
{
    FShared->done = std::move(done);
    // The thread holds nothing but what it shares: left running at quit, it
    // ends after one bounded read and touches nothing of ours.
    std::thread([shared = FShared] { work(shared); }).detach();
}

TTagReader::~TTagReader()
{
    {
        std::lock_guard lk(FShared->lock);
        FShared->abandoned = true;
        FShared->queue.clear();
        FShared->done = nullptr;
    }
    FShared->wake.notify_all();
}

void TTagReader::Want(const QStringList& files)
{
    if (files.isEmpty())
        return;
    {
        std::lock_guard lk(FShared->lock);
        FShared->queue.insert(FShared->queue.end(), files.begin(), files.end());
    }
    FShared->wake.notify_one();
}

void TTagReader::WantNow(const QString& file)
{
    {
        std::lock_guard lk(FShared->lock);
        FShared->now = file;
    }
    FShared->wake.notify_one();
}

void TTagReader::Forget()
{
    std::lock_guard lk(FShared->lock);
    FShared->queue.clear();
    FShared->now.reset();
    // A hand-over already posted still runs, but finds nothing here and does not call back.
    FShared->read.clear();
    FShared->readingDropped = !FShared->reading.isEmpty();
}

void TTagReader::Drop(const QString& file)
{
    std::lock_guard lk(FShared->lock);
    // The urgent slot is left alone: a file waiting in now is still read.
    std::erase(FShared->queue, file);
    std::erase_if(FShared->read, [&](const TTagRead& r) { return r.File == file; });
    if (FShared->reading == file)
        FShared->readingDropped = true;
}

// Worker thread.
void TTagReader::work(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        QString file;
        bool now = false;
        {
            std::unique_lock lk(shared->lock);
            shared->wake.wait(lk, [&] { return shared->abandoned || shared->now || !shared->queue.empty(); });
            if (shared->abandoned)
                return;
            if (shared->now) {
                file = *shared->now;
                shared->now.reset();
                now = true;
            } else {
                file = shared->queue.front();
                shared->queue.pop_front();
            }
            // Recorded in the same locked step that takes the file out, so Drop and Forget find it
            // either waiting or here, never in between.
            shared->reading = file;
            shared->readingDropped = false;
        }
        const tags::TrackTags read = tags::ReadTrackTags(EncodeFileName(file).toStdString(),
                                                         now ? tags::CoverWanted::Yes : tags::CoverWanted::No);
        TTagRead result{file, now, infoOf(read)};
        bool post = false;
        {
            std::lock_guard lk(shared->lock);
            if (shared->abandoned)
                return;
            shared->reading.clear();
            if (!shared->readingDropped) {
                shared->read.push_back(std::move(result));
                post = !shared->handOverPosted;
                shared->handOverPosted = true;
            }
        }
        if (post)
            handOver(shared);
    }
}

// Any thread: the event loop takes everything read by the time it runs.
void TTagReader::handOver(const std::shared_ptr<Shared>& shared)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shared] {
            std::vector<TTagRead> read;
            Done done;
            {
                std::lock_guard lk(shared->lock);
                // Reset in the same locked step as the swap below: a result added later posts a
                // new call, so none is left behind.
                shared->handOverPosted = false;
                if (shared->abandoned)
                    return;
                read.swap(shared->read);
                done = shared->done;
            }
            // Called without the lock, so the callback may itself call Want or Drop without a
            // deadlock.
            if (done && !read.empty())
                done(std::move(read));
        },
        Qt::QueuedConnection);
}
