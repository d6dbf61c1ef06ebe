/*
 * Keeps the tags of the listed local files and of the playing one, asks the reader for those it
 * lacks and derives the shown titles and lengths from them. A request marks a file as waiting and
 * raises the pending count; the reader's batch fills the waiting places and lowers it. The playing
 * file is held apart from the list, so one file can wait in both places and count twice. Clearing
 * the list or switching its tags off empties the reader as well, so a playing file still unread is
 * then asked for again.
 */
#include "playlist/TagShelf.h"

#include "base/CdAddress.h"
#include "base/NameKind.h"
#include "playlist/PlayListClass.h"

namespace {

// Only files on this machine have tags to read here.
bool isLocalFile(const QString& name)
{
    return name.startsWith(u'/') && !IsInternetAddress(name) && !IsCdAddress(name);
}

}  // namespace

TTagShelf::TTagShelf(Arrived arrived) : FArrived(std::move(arrived))
{
    // The callback holds this, so the reader must not outlive the shelf; its destructor stops
    // further hand-overs.
    FReader = std::make_unique<TTagReader>([this](std::vector<TTagRead> read) { this->arrived(std::move(read)); });
}

TTagShelf::~TTagShelf() = default;

void TTagShelf::SetListTags(bool on)
{
    if (on == FListTags)
        return;
    FListTags = on;
    if (!on) {
        FReader->Forget();
        FList.clear();
        FPending = 0;
        FHasRead = FNow.has_value();
        // The playing file is still wanted by the desktop: read it again.
        if (!FNowFile.isEmpty() && !FNow) {
            ++FPending;
            FReader->WantNow(FNowFile);
        }
    }
}

void TTagShelf::Listed(const QStringList& files)
{
    if (!FListTags)
        return;
    QStringList wanted;
    FList.reserve(qsizetype(FList.size() + files.size()));
    for (const QString& file : files) {
        if (!isLocalFile(file) || FList.contains(file))
            continue;
        // Entered as waiting at once, so a file named twice in files is queued only once.
        FList.insert(file, std::nullopt);
        wanted << file;
    }
    FPending += int(wanted.size());
    FReader->Want(wanted);
}

void TTagShelf::Unlisted(const QString& file, const TPlaylist& list)
{
    const auto at = FList.find(file);
    if (at == FList.end() || list.Files.contains(file))
        return;
    if (!at.value())
        --FPending;
    FList.erase(at);
    // Drop would also discard a read under way, which for the playing file may be the one that
    // brings its cover.
    if (file != FNowFile)
        FReader->Drop(file);
}

void TTagShelf::Cleared()
{
    FList.clear();
    FHasRead = FNow.has_value();
    FReader->Forget();
    FPending = 0;
    if (!FNowFile.isEmpty() && !FNow) {
        ++FPending;
        FReader->WantNow(FNowFile);
    }
}

// The pointer leads into the shelf's own storage, so use it at once: a change to the list or the
// playing file can end it.
const TTrackInfo* TTagShelf::Find(const QString& file) const
{
    const auto at = FList.constFind(file);
    if (at != FList.constEnd() && at.value())
        return &*at.value();
    if (FNow && file == FNowFile)
        return &*FNow;
    return nullptr;
}

void TTagShelf::Playing(const QString& file)
{
    if (file == FNowFile)
        return;
    // Whether the file played before is still counted in FPending. If so, its place passes to the
    // new file: going from an unread A to B leaves the count as it is, from a read A it rises by
    // one, and from an unread A to a stream it falls by one.
    const bool waiting = !FNowFile.isEmpty() && !FNow;
    FNowFile = file;
    FNow.reset();
    if (file.isEmpty() || !isLocalFile(file)) {
        if (waiting)
            --FPending;
        FNowFile = isLocalFile(file) ? file : QString();
        return;
    }
    if (!waiting)
        ++FPending;
    FReader->WantNow(file);
}

const TTrackInfo* TTagShelf::Now(const QString& file) const
{
    return FNow && file == FNowFile ? &*FNow : nullptr;
}

QString TTagShelf::ShownTitle(const QString& file, const QString& title) const
{
    if (!FListTags)
        return title;
    const TTrackInfo* info = Find(file);
    if (!info || info->ArtistDashTitle().isEmpty() || title != TPlaylist::TitleFromPath(file))
        return title;
    return info->ArtistDashTitle();
}

QString TTagShelf::LengthText(const QString& file, const QString& length) const
{
    if (!FListTags)
        return length;
    const TTrackInfo* info = Find(file);
    // Rounded to the nearest second: 245499 ms gives 245, 245500 ms gives 246.
    return info && info->LengthMs > 0 ? QString::number((info->LengthMs + 500) / 1000) : length;
}

void TTagShelf::arrived(std::vector<TTagRead> read)
{
    bool now = false;
    std::vector<QString> titles;
    for (TTagRead& r : read) {
        if (r.Now) {
            // Also passes over a second read of the same file, as when A, B and A again play in
            // quick succession; it must not lower FPending twice.
            if (r.File != FNowFile || FNow)
                continue;  // another file plays by now
            --FPending;
            now = true;
            FNow = r.Info;
            // The list shows the same tags, without the picture.
            if (const auto at = FList.find(r.File); at != FList.end() && !at.value()) {
                at.value() = r.Info;
                at.value()->Cover.clear();
                // The second decrement for this result: the file was counted once as playing and
                // once as listed.
                --FPending;
                if (QString shown = at.value()->ArtistDashTitle(); !shown.isEmpty())
                    titles.push_back(std::move(shown));
            }
            continue;
        }
        const auto at = FList.find(r.File);
        if (at == FList.end() || at.value())
            continue;  // no longer listed, or read as the playing file already
        at.value() = std::move(r.Info);
        --FPending;
        if (QString shown = at.value()->ArtistDashTitle(); !shown.isEmpty())
            titles.push_back(std::move(shown));
    }
    FHasRead = FHasRead || !read.empty();
    if (FArrived)
        FArrived(titles, now);
}

QString LengthShown(int seconds)
{
    if (seconds <= 0)
        return {};
    const int h = seconds / 3600;
    // Minutes within the hour: 3725 seconds give 1, 2 and 5, shown as 1:02:05, while 65 seconds
    // give 1:05.
    const int m = seconds / 60 % 60;
    const int s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
