#include "playlist/StationLinks.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/NameKind.h"
#include "base/PathRules.h"
#include "playlist/HandOver.h"

namespace {

// A list of a live (HLS) stream, whose entries are pieces of one stream,
// not tracks: its tags begin "#EXT-X-".
bool isLiveList(const QByteArray& body)
{
    const QByteArrayView tag("#EXT-X-");
    for (qsizetype at = body.indexOf(tag); at >= 0; at = body.indexOf(tag, at + 1)) {
        qsizetype i = at;
        while (i > 0 && uchar(body.at(i - 1)) <= ' ' && body.at(i - 1) != '\n' && body.at(i - 1) != '\r')
            --i;
        if (i == 0 || body.at(i - 1) == '\n' || body.at(i - 1) == '\r')
            return true;
    }
    return false;
}

}  // namespace

struct StationLinks::Shared {
    QStringList links;
    snd::NetOptions options;
    std::mutex lock;
    // The rest under lock.
    Done done;
    bool abandoned = false;
    qsizetype next = 0;  // the next link to fetch
    int working = 0;     // worker threads not yet finished
    std::vector<TPlaylist> read;
    std::set<snd::Download*> running;
};

bool StationLinks::looksLikeText(const QByteArray& head)
{
    // Control codes other than tabs, line and page breaks (and the old end
    // of file mark) are in no text file, and 0xFF is no byte of UTF-8 or
    // Shift-JIS; audio has both in its first bytes (MPEG frames begin 0xFF).
    return std::none_of(head.begin(), head.end(), [](char c) {
        const uchar b = uchar(c);
        return b == 0xFF || (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1A);
    });
}

TPlaylist StationLinks::readBody(const QString& address, const QByteArray& body, const QString& base)
{
    const QString from = base.isEmpty() ? address : base;
    TPlaylist list;
    if (body.isEmpty())
        return list;
    if (!looksLikeText(body.first(std::min<qsizetype>(body.size(), kHeadBytes)))) {
        list.Add(address, TPlaylist::TitleFromPath(address));
    } else if (AddressPath(address).endsWith(u".pls", Qt::CaseInsensitive)) {
        if (!list.ReadPLS(body, from))
            return {};
    } else if (isLiveList(body)) {
        list.Add(address, TPlaylist::TitleFromPath(address));
    } else if (!list.ReadM3U(body, from)) {
        return {};
    }
    return list;
}

StationLinks::StationLinks(const QStringList& links, const snd::NetOptions& options, Done done)
    : FShared(std::make_shared<Shared>())
{
    FShared->links = links;
    FShared->options = options;
    FShared->done = std::move(done);
    FShared->read.resize(size_t(links.size()));
    const int threads = int(std::clamp<qsizetype>(links.size(), 1, kAtOnce));
    FShared->working = threads;
    for (int i = 0; i < threads; ++i)
        FThreads.emplace_back([shared = FShared] { work(shared); });
}

StationLinks::~StationLinks()
{
    {
        std::lock_guard lk(FShared->lock);
        FShared->abandoned = true;
        for (snd::Download* download : FShared->running)
            download->interrupt();
    }
    for (std::thread& thread : FThreads)
        thread.join();
}

void StationLinks::work(const std::shared_ptr<Shared>& shared)
{
    for (;;) {
        qsizetype i = 0;
        {
            std::lock_guard lk(shared->lock);
            if (shared->abandoned || shared->next >= shared->links.size())
                break;
            i = shared->next++;
        }
        TPlaylist read = fetch(*shared, shared->links.at(i));
        std::lock_guard lk(shared->lock);
        shared->read[size_t(i)] = std::move(read);
    }
    {
        std::lock_guard lk(shared->lock);
        if (--shared->working > 0 || shared->abandoned)
            return;
    }
    // The last worker hands the lists over.
    HandOverRead(shared);
}

// Worker thread.
TPlaylist StationLinks::fetch(Shared& shared, const QString& address)
{
    std::unique_ptr<snd::Download> download =
        snd::Download::start(TrimControl(address).toStdString(), shared.options, kMaxBytes);
    if (!download)
        return {};
    {
        std::lock_guard lk(shared.lock);
        if (shared.abandoned)
            return {};
        shared.running.insert(download.get());
    }
    download->setDeadline(snd::Download::Clock::now() + std::chrono::milliseconds(shared.options.connectMs));
    download->waitForBytes(kHeadBytes);
    std::string body = download->head(size_t(kHeadBytes));
    // Audio is known by its first bytes: a live stream never ends, so the
    // rest is never waited for.
    if (!body.empty() && looksLikeText(QByteArray::fromStdString(body))) {
        if (!download->waitForEnd() || !download->takeAll(body))
            body.clear();  // failed, too large, or out of time
    }
    // Entries are named relative to where the list came from, after redirects.
    const QString base = QString::fromStdString(download->effectiveUrl());
    {
        std::lock_guard lk(shared.lock);
        shared.running.erase(download.get());
    }
    download.reset();
    return readBody(address, QByteArray::fromStdString(body), base);
}
