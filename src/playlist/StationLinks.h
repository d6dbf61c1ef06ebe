#pragma once
// Station links: http, https or ftp addresses of playlists (.pls, .m3u,
// .m3u8), as internet radio stations publish them. One object fetches the
// links of one add off the window's thread, a few at a time, and reads each
// with the playlist readers into the entries it stands for.

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "engine/sound/bytes/Download.h"
#include "engine/sound/bytes/PlaylistMeter.h"
#include "playlist/PlayListClass.h"

class StationLinks {
public:
    // A playlist larger than this is none, as one naming more entries than
    // PlaylistMeter allows: the limits of any list read over the network.
    static constexpr int64_t kMaxBytes = snd::PlaylistMeter::kMaxBytes;
    // What is looked at to tell a playlist from audio served under its name.
    static constexpr int64_t kHeadBytes = 512;
    static constexpr int kAtOnce = 4;

    // What the links read as, one list per link in the order given.
    using Done = std::function<void(std::vector<TPlaylist> read)>;

    // What a link's body stands for: its entries; one stream entry (the
    // address) when it is audio or a live (HLS) list; none when it is empty
    // or names more entries than a list from the network may.
    // A playlist named inside is kept as an entry, not followed. Entries
    // resolve against base (where the body came from, after redirects),
    // else against the address.
    static TPlaylist readBody(const QString& address, const QByteArray& body, const QString& base = {});
    // True when the first bytes are text, as a playlist is.
    static bool looksLikeText(const QByteArray& head);

    // Starts fetching. Each link has options.connectMs for its whole fetch
    // and kMaxBytes; one that fails reads as no entries. done runs on the
    // main thread's event loop once every link has ended.
    StationLinks(const QStringList& links, const snd::NetOptions& options, Done done);
    // Gives the fetch up: downloads are interrupted, the threads end, and
    // done never runs.
    ~StationLinks();
    StationLinks(const StationLinks&) = delete;
    StationLinks& operator=(const StationLinks&) = delete;

private:
    struct Shared;

    // Worker thread: fetches links until none is left.
    static void work(const std::shared_ptr<Shared>& shared);
    static TPlaylist fetch(Shared& shared, const QString& address);

    std::shared_ptr<Shared> FShared;
    std::vector<std::thread> FThreads;
};
