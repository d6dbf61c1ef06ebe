#include "playlist/DiscTracks.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include "base/FileNameCodec.h"
#include "playlist/HandOver.h"

namespace {

constexpr int kSectorsPerSecond = 75;

// The drive library gives CD-Text in UTF-8, and reads a cue sheet's text
// as Latin-1: a sheet written in UTF-8, as most are now, comes back encoded
// twice. Text that holds only Latin-1 characters whose bytes are UTF-8 is
// such a sheet's; real Latin-1 text ("Björk") never reads as UTF-8.
QString cdText(const std::string& text)
{
    QString decoded = QString::fromUtf8(text);
    const bool latin1 = std::all_of(decoded.begin(), decoded.end(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1) {
        const QByteArray bytes = decoded.toLatin1();
        if (bytes.isValidUtf8())
            decoded = QString::fromUtf8(bytes);
    }
    return decoded.trimmed();
}

}  // namespace

struct DiscTracks::Shared {
    std::vector<CdAddress> discs;
    Reader readDisc;
    std::mutex lock;
    // The rest under lock.
    Done done;
    bool abandoned = false;
    std::vector<TPlaylist> read;
};

TPlaylist DiscTracks::entriesOf(const snd::CdDiscInfo& disc, int track)
{
    TPlaylist list;
    const QString drive = DecodeFileName(QByteArray::fromStdString(disc.drive));
    const QString discPerformer = cdText(disc.performer);
    for (const snd::CdTrackInfo& t : disc.tracks) {
        if (!t.audio || (track != 0 && t.number != track))
            continue;
        const QString title = cdText(t.title);
        const QString performer = t.performer.empty() ? discPerformer : cdText(t.performer);
        QString shown = CdTrackTitle(t.number);
        if (!title.isEmpty())
            shown = performer.isEmpty() ? title : performer + QStringLiteral(" - ") + title;
        list.Files.append(CdAddressOf(drive, t.number));
        list.Titles.append(shown);
        const int seconds = std::max(1, (t.sectors + kSectorsPerSecond / 2) / kSectorsPerSecond);
        list.Lengths.append(QString::number(seconds));
    }
    return list;
}

DiscTracks::DiscTracks(std::vector<CdAddress> discs, Done done, Reader read) : FShared(std::make_shared<Shared>())
{
    FShared->discs = std::move(discs);
    FShared->readDisc = std::move(read);
    FShared->done = std::move(done);
    // The thread holds nothing but what it shares: left running, it uses
    // nothing of ours.
    std::thread([shared = FShared] { work(shared); }).detach();
}

DiscTracks::~DiscTracks()
{
    std::lock_guard lk(FShared->lock);
    FShared->abandoned = true;
}

void DiscTracks::work(const std::shared_ptr<Shared>& shared)
{
    std::vector<TPlaylist> read;
    for (const CdAddress& address : shared->discs) {
        {
            std::lock_guard lk(shared->lock);
            if (shared->abandoned)
                return;
        }
        snd::CdDiscInfo disc;
        if (shared->readDisc(EncodeFileName(address.drive).toStdString(), disc))
            read.push_back(entriesOf(disc, address.track));
        else
            read.emplace_back();
    }
    // Handed over under the lock: once given up, nothing reaches an event
    // loop that may be gone by then.
    std::lock_guard lk(shared->lock);
    if (shared->abandoned)
        return;
    shared->read = std::move(read);
    HandOverRead(shared);
}
