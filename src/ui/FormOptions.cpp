// The options submenu at the end of the layout menu: what the user may
// choose beyond the described player, each off by default.

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "ui/MainForm.h"

namespace {

QAction* checkItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    return item;
}

}  // namespace

void TForm1::createOptionsMenu()
{
    PopupMenu2->addSeparator()->setObjectName(QStringLiteral("N4"));
    pmOptions = PopupMenu2->addMenu(QStringLiteral("オプション"));
    pmOptions->setObjectName(QStringLiteral("pmOptions"));
    pmOptions->menuAction()->setObjectName(QStringLiteral("pmOptionsItem"));

    pmMoreFormats = checkItem(pmOptions, "pmMoreFormats", "FLAC・Opus・AAC なども再生");
    pmTagTitles = checkItem(pmOptions, "pmTagTitles", "タグの曲名を表示");
    pmShuffle = checkItem(pmOptions, "pmShuffle", "シャッフル再生");

    pmReplayGain = pmOptions->addMenu(QStringLiteral("リプレイゲイン"));
    pmReplayGain->setObjectName(QStringLiteral("pmReplayGain"));
    auto* modes = new QActionGroup(pmReplayGain);
    modes->setExclusive(true);
    static const char* const modeNames[3] = {"pmReplayGainOff", "pmReplayGainTrack", "pmReplayGainAlbum"};
    static const char* const modeCaptions[3] = {"使わない", "トラック", "アルバム"};
    for (size_t n = 0; n < 3; ++n) {
        pmReplayGainMode[n] = checkItem(pmReplayGain, modeNames[n], modeCaptions[n]);
        modes->addAction(pmReplayGainMode[n]);
    }
}

void TForm1::connectOptions()
{
    const auto flag = [this](QAction* item, bool PlayerOptions::*field) {
        connect(item, &QAction::triggered, this, [this, item, field] {
            PlayerOptions options = FPlayerOptions;
            options.*field = item->isChecked();
            SetOptions(options);
        });
    };
    flag(pmMoreFormats, &PlayerOptions::moreFormats);
    flag(pmTagTitles, &PlayerOptions::tagTitles);
    flag(pmShuffle, &PlayerOptions::shuffle);
    for (size_t n = 0; n < pmReplayGainMode.size(); ++n) {
        connect(pmReplayGainMode[n], &QAction::triggered, this, [this, n] {
            PlayerOptions options = FPlayerOptions;
            options.replayGain = ReplayGainMode(n);
            SetOptions(options);
        });
    }
}

void TForm1::SetOptions(const PlayerOptions& options)
{
    FPlayerOptions = options;
    applyOptions();
}

void TForm1::applyOptions()
{
    const PlayerOptions& o = FPlayerOptions;
    pmMoreFormats->setChecked(o.moreFormats);
    FPlayer->SetTrackFormats(o.moreFormats ? TrackFormats::More : TrackFormats::Described);
    if (o.moreFormats)
        FSkippedNotice.clear();  // it has done its work
    pmTagTitles->setChecked(o.tagTitles);
    pmShuffle->setChecked(o.shuffle);
    FPlayer->SetShuffle(o.shuffle);
    pmReplayGainMode[size_t(o.replayGain)]->setChecked(true);
    FPlayer->Playlist->ExtInfTitles = o.tagTitles;
    if (FTags->ListTags() != o.tagTitles) {
        FTags->SetListTags(o.tagTitles);
        FStripFile.reset();
        RefreshList();
    }
}
