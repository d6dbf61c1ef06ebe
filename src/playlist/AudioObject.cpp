#include "playlist/AudioObject.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/PathRules.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/StationLinks.h"

namespace {

void readPlaylistFile(TPlaylist& into, const QString& name)
{
    const QString ext = UpperCaseAscii(ExtractFileExt(name));
    if (ext == QLatin1String(".PLS"))
        into.LoadPLS(name);
    else if (ext == QLatin1String(".M3U") || ext == QLatin1String(".M3U8"))
        into.LoadM3U(name);
}

void appendEntry(TPlaylist& to, const TPlaylist& from, int i)
{
    to.Files.append(from.Files.at(i));
    to.Titles.append(from.Titles.at(i));
    to.Lengths.append(from.Lengths.at(i));
}

}  // namespace

// One add on its way into the list: its entries in order, each station
// link standing where the entries it reads as will go.
struct TAudioObject::PendingAdd {
    TPlaylist entries;
    std::vector<bool> isLink;      // per entry
    std::vector<TPlaylist> read;   // per link, once fetched
    std::unique_ptr<StationLinks> fetch;
    bool ready = false;
};

TAudioObject::TAudioObject(void* window, snd::SoundLibrary* library)
    : TAudioEngine(window, library), Playlist(std::make_unique<TPlaylist>())
{
}

TAudioObject::~TAudioObject() = default;

void TAudioObject::PlayNext()
{
    const int count = GetCount();
    if (count == 0)
        return;
    ++CurrentIndex;
    if (CurrentIndex >= count || CurrentIndex < 0)
        CurrentIndex = 0;
    Play(Playlist->GetFile(CurrentIndex));
}

void TAudioObject::PlayPrevious()
{
    const int count = GetCount();
    if (count == 0)
        return;
    // After deletions the index may lie far past the end: go to the last entry.
    CurrentIndex = std::min(CurrentIndex - 1, count - 1);
    if (CurrentIndex < 0)
        CurrentIndex = count - 1;
    Play(Playlist->GetFile(CurrentIndex));
}

void TAudioObject::PlayTrack(int i)
{
    if (i < 0 || i > GetCount() - 1)
        return;
    CurrentIndex = i;
    Play(Playlist->GetFile(i));
}

void TAudioObject::AddFiles(const QStringList& names)
{
    std::unique_ptr<PendingAdd> add = stage(names);
    QStringList links;
    for (int i = 0; i < add->entries.Count(); ++i) {
        if (add->isLink[size_t(i)])
            links << add->entries.GetFile(i);
    }
    if (links.isEmpty() && FPending.empty()) {
        commit(*add, true);
        return;
    }
    if (links.isEmpty()) {
        add->ready = true;  // waits for the adds made before it
    } else {
        snd::NetOptions options;
        options.connectMs = int(library().GetConfig(snd::CONFIG_NET_TIMEOUT));
        options.caFile = library().GetConfigString(snd::CONFIG_NET_CAFILE);
        add->fetch = std::make_unique<StationLinks>(
            links, options, [this, at = add.get()](std::vector<TPlaylist> read) { linksRead(at, std::move(read)); });
    }
    FPending.push_back(std::move(add));
}

void TAudioObject::AbandonAdds()
{
    FPending.clear();
}

// Everything of an add that can be read without the network: the names,
// and the entries of playlist files on disk.
std::unique_ptr<TAudioObject::PendingAdd> TAudioObject::stage(const QStringList& names)
{
    auto add = std::make_unique<PendingAdd>();
    for (const QString& name : names) {
        const bool link = StationLinks::isStationLink(name);
        // Any other address is a stream (radio) entry; it is never read as
        // a file on disk.
        if (link || IsSupportedFile(name) || IsInternetAddress(name)) {
            add->entries.Add(name, TitleFromPath(name));
            add->isLink.push_back(link);
            continue;
        }
        TPlaylist list;
        readPlaylistFile(list, name);
        for (int i = 0; i < list.Count(); ++i) {
            appendEntry(add->entries, list, i);
            add->isLink.push_back(StationLinks::isStationLink(list.GetFile(i)));
        }
    }
    return add;
}

// Event loop: the links of add have been read. It joins the list once every
// add made before it has.
void TAudioObject::linksRead(PendingAdd* add, std::vector<TPlaylist> read)
{
    add->read = std::move(read);
    add->ready = true;
    while (!FPending.empty() && FPending.front()->ready) {
        const std::unique_ptr<PendingAdd> next = std::move(FPending.front());
        FPending.pop_front();
        commit(*next, false);
    }
    if (OnAdded)
        OnAdded();
}

void TAudioObject::commit(PendingAdd& add, bool playAlways)
{
    const int before = GetCount();
    size_t link = 0;
    for (int i = 0; i < add.entries.Count(); ++i) {
        if (!add.isLink[size_t(i)]) {
            appendEntry(*Playlist, add.entries, i);
            continue;
        }
        const TPlaylist& read = add.read.at(link++);
        for (int j = 0; j < read.Count(); ++j)
            appendEntry(*Playlist, read, j);
    }
    if (!playAlways && GetCount() == before)
        return;
    CurrentIndex = before - 1;
    PlayNext();
}

void TAudioObject::LoadPlaylistFile(const QString& name)
{
    readPlaylistFile(*Playlist, name);
}

void TAudioObject::ClearPlaylist()
{
    Playlist->Clear();
}

int TAudioObject::GetCount() const
{
    return Playlist->Count();
}

QString TAudioObject::GetTrackFile(int i) const
{
    if (i < 0 || i > GetCount() - 1)
        return {};
    return Playlist->GetFile(i);
}

QString TAudioObject::GetTrackTitle(int i) const
{
    if (i < 0 || i > GetCount() - 1)
        return {};
    return Playlist->GetTitle(i);
}

void TAudioObject::DeleteTrack(int i)
{
    Playlist->Delete(i);
}

void TAudioObject::InsertTrack(int i, const QString& file, const QString& title)
{
    Playlist->Insert(i, file, title);
}

void TAudioObject::SavePlaylist(const QString& name)
{
    Playlist->SavePLS(name);
}

QString TAudioObject::GetFileFilter() const
{
    return TAudioEngine::GetFileFilter() + QStringLiteral("|Playlist (pls/m3u)|*.pls;*.m3u");
}
