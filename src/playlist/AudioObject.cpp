#include "playlist/AudioObject.h"

#include <algorithm>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "base/CdAddress.h"
#include "base/FileNameCodec.h"
#include "base/NameKind.h"
#include "base/PathRules.h"
#include "engine/sound/SoundLibrary.h"
#include "playlist/DiscTracks.h"
#include "playlist/ShuffleOrder.h"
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
// link and each disc standing where the entries it reads as will go.
struct TAudioObject::PendingAdd {
    enum class Kind { Entry, Link, Disc };
    TPlaylist entries;
    std::vector<Kind> kinds;           // per entry
    std::vector<CdAddress> discs;      // per disc
    std::vector<TPlaylist> linksRead;  // per link, once fetched
    std::vector<TPlaylist> discsRead;  // per disc, once read
    std::unique_ptr<StationLinks> fetch;
    std::unique_ptr<DiscTracks> discRead;
    int waiting = 0;         // readers not yet done
    bool namesDisc = false;  // a CD was named, found or not
    bool ready() const { return waiting == 0; }

    void add(const QString& name, const QString& title, Kind kind)
    {
        entries.Add(name, title);
        kinds.push_back(kind);
    }
    // A CD address: the disc it names, or nothing for one that names none.
    void addDisc(const QString& name, const QString& defaultDrive)
    {
        namesDisc = true;
        std::optional<CdAddress> cd = ParseCdAddress(name);
        if (!cd)
            return;
        if (cd->drive.isEmpty())
            cd->drive = defaultDrive;
        add(name, QString(), Kind::Disc);
        discs.push_back(*cd);
    }
};

TAudioObject::TAudioObject(void* window, snd::SoundLibrary* library)
    : TAudioEngine(window, library), Playlist(std::make_unique<TPlaylist>())
{
}

TAudioObject::~TAudioObject() = default;

void TAudioObject::PlayNext()
{
    const int next = AdvanceToFollowing();
    if (next < 0)
        return;
    Play(Playlist->GetFile(next));
}

int TAudioObject::FollowingIndex() const
{
    const int count = GetCount();
    if (count == 0)
        return -1;
    if (FShuffle) {
        const int next = FShuffle->Following();
        return next >= 0 && next < count ? next : 0;
    }
    return CurrentIndex + 1 >= count || CurrentIndex + 1 < 0 ? 0 : CurrentIndex + 1;
}

int TAudioObject::AdvanceToFollowing()
{
    syncShuffle();
    const int next = FollowingIndex();
    if (next < 0)
        return -1;
    if (FShuffle)
        FShuffle->Advance();
    CurrentIndex = next;
    return next;
}

bool TAudioObject::PlaysLastEntry() const
{
    const int count = GetCount();
    if (count == 0)
        return true;
    if (FShuffle)
        return FShuffle->Size() == count && FShuffle->RoundEnds();
    return CurrentIndex >= count - 1;
}

void TAudioObject::PlayPrevious()
{
    const int count = GetCount();
    if (count == 0)
        return;
    if (FShuffle) {
        syncShuffle();
        CurrentIndex = FShuffle->Back();
    } else {
        // After deletions the index may lie far past the end: go to the last entry.
        CurrentIndex = std::min(CurrentIndex - 1, count - 1);
        if (CurrentIndex < 0)
            CurrentIndex = count - 1;
    }
    Play(Playlist->GetFile(CurrentIndex));
}

void TAudioObject::PlayTrack(int i)
{
    if (i < 0 || i > GetCount() - 1)
        return;
    if (FShuffle) {
        syncShuffle();
        FShuffle->Choose(i);
    }
    CurrentIndex = i;
    Play(Playlist->GetFile(i));
}

void TAudioObject::SetShuffle(bool on)
{
    if (on == Shuffle())
        return;
    if (!on) {
        FShuffle.reset();
        return;
    }
    FShuffle = std::make_unique<ShuffleOrder>(std::random_device{}());
    // What plays now counts as played in the first round.
    const QString playing = GetFileName();
    const bool current = !playing.isEmpty() && GetTrackFile(CurrentIndex) == playing;
    FShuffle->Reset(GetCount(), current ? CurrentIndex : -1);
}

int TAudioObject::PassLength() const
{
    const int count = GetCount();
    return FShuffle && count > 0 ? 2 * count - 1 : count;
}

// The list is changed through the player, which tells the order; one
// changed behind its back (Playlist is public) is taken as grown at its
// end, or else as a new list.
void TAudioObject::syncShuffle()
{
    if (!FShuffle || FShuffle->Size() == GetCount())
        return;
    if (FShuffle->Size() < GetCount())
        FShuffle->Appended(GetCount() - FShuffle->Size());
    else
        FShuffle->Reset(GetCount(), -1);
}

void TAudioObject::AddFiles(const QStringList& names)
{
    AddFiles(names, GetTrackFormats());
}

void TAudioObject::AddFiles(const QStringList& names, TrackFormats formats)
{
    std::unique_ptr<PendingAdd> add = stage(names, formats);
    QStringList links;
    for (int i = 0; i < add->entries.Count(); ++i) {
        if (add->kinds[size_t(i)] == PendingAdd::Kind::Link)
            links << add->entries.GetFile(i);
    }
    // Naming a CD that turns out to hold nothing to add (no drive, no disc,
    // a data disc) changes nothing, whenever that is known.
    if (links.isEmpty() && add->discs.empty() && FPending.empty()) {
        commit(*add, !add->namesDisc);
        return;
    }
    if (!links.isEmpty()) {
        snd::NetOptions options;
        options.connectMs = int(library().GetConfig(snd::CONFIG_NET_TIMEOUT));
        options.caFile = library().GetConfigString(snd::CONFIG_NET_CAFILE);
        ++add->waiting;
        add->fetch =
            std::make_unique<StationLinks>(links, options, [this, at = add.get()](std::vector<TPlaylist> read) {
                at->linksRead = std::move(read);
                readDone(at);
            });
    }
    if (!add->discs.empty()) {
        ++add->waiting;
        add->discRead = std::make_unique<DiscTracks>(add->discs, [this, at = add.get()](std::vector<TPlaylist> read) {
            at->discsRead = std::move(read);
            readDone(at);
        });
    }
    // One with nothing to read waits for the adds made before it.
    FPending.push_back(std::move(add));
}

void TAudioObject::AbandonAdds()
{
    FPending.clear();
}

// Everything of an add that can be read without the network or a drive:
// the names, and the entries of playlist files on disk. Each name is told
// once; an absolute one the text cannot settle is looked up on the disk
// here, on the window's thread, as the playlist files are read.
std::unique_ptr<TAudioObject::PendingAdd> TAudioObject::stage(const QStringList& names, TrackFormats formats)
{
    using Kind = PendingAdd::Kind;
    auto add = std::make_unique<PendingAdd>();
    add->entries.ExtInfTitles = Playlist->ExtInfTitles;
    const QString defaultDrive = DecodeFileName(library().GetConfigString(snd::CONFIG_CD_DEVICE));
    FLastSkipped = {};
    for (const QString& name : names) {
        const NameKind kind = ClassifyName(name, LookUpPath, formats);
        if (kind == NameKind::Unknown && formats == TrackFormats::Described
            && HasTrackExtension(name, TrackFormats::More)) {
            if (FLastSkipped.count++ == 0)
                FLastSkipped.format = MoreFormatsName(name);
        }
        switch (kind) {
        case NameKind::CdAddress:
            add->addDisc(name, defaultDrive);
            break;
        case NameKind::StationLink:
            add->add(name, TitleFromPath(name), Kind::Link);
            break;
        // Any other address is a stream (radio) entry; it is never read as
        // a file on disk.
        case NameKind::InternetAddress:
        case NameKind::LocalFile:
            add->add(name, TitleFromPath(name), Kind::Entry);
            break;
        case NameKind::Drive:
            add->addDisc(CdAddressOf(name, 0), defaultDrive);
            break;
        case NameKind::PlaylistFile:
            stageEntries(*add, name, defaultDrive);
            break;
        // The window searches a folder before it adds; one that comes here
        // (the root) adds nothing.
        case NameKind::Folder:
        case NameKind::Unknown:
            break;
        }
    }
    return add;
}

// The entries of a playlist file, as the list names them: a track of a disc
// is kept, a whole disc is read for its tracks, a station link is fetched.
void TAudioObject::stageEntries(PendingAdd& add, const QString& name, const QString& defaultDrive)
{
    using Kind = PendingAdd::Kind;
    TPlaylist list;
    list.ExtInfTitles = add.entries.ExtInfTitles;
    readPlaylistFile(list, name);
    for (int i = 0; i < list.Count(); ++i) {
        const QString& file = list.GetFile(i);
        const NameKind kind = ClassifyName(file);
        const std::optional<CdAddress> cd = kind == NameKind::CdAddress ? ParseCdAddress(file) : std::nullopt;
        if (cd && cd->track == 0) {
            add.addDisc(file, defaultDrive);
            continue;
        }
        appendEntry(add.entries, list, i);
        add.kinds.push_back(kind == NameKind::StationLink ? Kind::Link : Kind::Entry);
    }
}

// Event loop: the links or discs of add have been read. It joins the list
// once everything it waits for is read and every add made before it has
// joined.
void TAudioObject::readDone(PendingAdd* add)
{
    --add->waiting;
    while (!FPending.empty() && FPending.front()->ready()) {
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
    size_t disc = 0;
    for (int i = 0; i < add.entries.Count(); ++i) {
        const TPlaylist* read = nullptr;
        switch (add.kinds[size_t(i)]) {
        case PendingAdd::Kind::Entry:
            appendEntry(*Playlist, add.entries, i);
            continue;
        case PendingAdd::Kind::Link:
            read = &add.linksRead.at(link++);
            break;
        case PendingAdd::Kind::Disc:
            read = &add.discsRead.at(disc++);
            break;
        }
        for (int j = 0; j < read->Count(); ++j)
            appendEntry(*Playlist, *read, j);
    }
    if (FShuffle)
        FShuffle->Appended(GetCount() - before);
    if (!playAlways && GetCount() == before)
        return;
    ForgetFailedOpens();
    // Shuffled too, the first entry added plays, as one chosen.
    if (FShuffle) {
        PlayTrack(before < GetCount() ? before : 0);
        return;
    }
    CurrentIndex = before - 1;
    PlayNext();
}

void TAudioObject::LoadPlaylistFile(const QString& name)
{
    const int before = GetCount();
    readPlaylistFile(*Playlist, name);
    if (FShuffle)
        FShuffle->Appended(GetCount() - before);
}

void TAudioObject::ClearPlaylist()
{
    Playlist->Clear();
    if (FShuffle)
        FShuffle->Reset(0, -1);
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
    const int before = GetCount();
    Playlist->Delete(i);
    if (FShuffle && GetCount() < before)
        FShuffle->Removed(i);
}

void TAudioObject::InsertTrack(int i, const QString& file, const QString& title)
{
    Playlist->Insert(i, file, title);
    if (FShuffle)
        FShuffle->Inserted(std::clamp(i, 0, GetCount() - 1));
}

void TAudioObject::MoveTrack(int from, int to, const QString& title)
{
    if (from < 0 || from >= GetCount())
        return;
    const QString file = Playlist->GetFile(from);
    Playlist->Delete(from);
    Playlist->Insert(to, file, title);
    if (FShuffle)
        FShuffle->Moved(from, std::clamp(to, 0, GetCount() - 1));
}

void TAudioObject::SavePlaylist(const QString& name)
{
    Playlist->SavePLS(name);
}

QString TAudioObject::GetFileFilter() const
{
    return TAudioEngine::GetFileFilter() + QStringLiteral("|Playlist (pls/m3u)|*.pls;*.m3u");
}
