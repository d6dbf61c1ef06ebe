// The options submenu at the end of the layout menu: what the user may
// choose beyond the described player, each off by default.

#include <cstdlib>

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/TrackPosImage.h"

namespace {

QAction* checkItem(QMenu* menu, const char* name, const char* caption)
{
    QAction* item = menu->addAction(QString::fromUtf8(caption));
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    return item;
}

// The preamp's items, from the top; the file may hold any whole dB between.
int preampStepDb(size_t n)
{
    return 15 - 3 * int(n);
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
    pmWheelKnobs = checkItem(pmOptions, "pmWheelKnobs", "マウスホイールでつまみを回す");
    pmStripDrag = checkItem(pmOptions, "pmStripDrag", "位置バーのドラッグでシーク");
    pmGlobalShortcuts = pmOptions->addAction(tr("グローバルショートカット（メディアキー）"));
    pmGlobalShortcuts->setObjectName(QStringLiteral("pmGlobalShortcuts"));
    pmGlobalShortcuts->setCheckable(true);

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
    pmReplayGain->addSeparator();
    pmPreamp = pmReplayGain->addMenu(QStringLiteral("プリアンプ"));
    pmPreamp->setObjectName(QStringLiteral("pmPreamp"));
    // A value from the file between the steps checks none of them.
    auto* steps = new QActionGroup(pmPreamp);
    steps->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (size_t n = 0; n < pmPreampDb.size(); ++n) {
        const int db = preampStepDb(n);
        const QString name = QStringLiteral("pmPreamp%1%2").arg(db < 0 ? QLatin1Char('M') : QLatin1Char('P')).arg(std::abs(db));
        const QString caption = db > 0 ? QStringLiteral("+%1 dB").arg(db) : QStringLiteral("%1 dB").arg(db);
        pmPreampDb[n] = checkItem(pmPreamp, name.toLatin1().constData(), caption.toUtf8().constData());
        steps->addAction(pmPreampDb[n]);
    }
    pmClipGuard = checkItem(pmReplayGain, "pmClipGuard", "クリップ防止");
    createSleepMenu();
    createEqPresetMenu();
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
    flag(pmWheelKnobs, &PlayerOptions::wheelKnobs);
    flag(pmStripDrag, &PlayerOptions::stripDrag);
    flag(pmGlobalShortcuts, &PlayerOptions::globalShortcuts);
    for (size_t n = 0; n < pmReplayGainMode.size(); ++n) {
        connect(pmReplayGainMode[n], &QAction::triggered, this, [this, n] {
            PlayerOptions options = FPlayerOptions;
            options.replayGain = ReplayGainMode(n);
            SetOptions(options);
        });
    }
    for (size_t n = 0; n < pmPreampDb.size(); ++n) {
        connect(pmPreampDb[n], &QAction::triggered, this, [this, n] {
            PlayerOptions options = FPlayerOptions;
            options.replayGainPreampDb = preampStepDb(n);
            SetOptions(options);
        });
    }
    flag(pmClipGuard, &PlayerOptions::replayGainClipGuard);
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
    pmWheelKnobs->setChecked(o.wheelKnobs);
    // One notch is one press of the keys that step the knob.
    KnobVol->SetWheelStep(o.wheelKnobs ? kVolumeKeyStep : 0);
    KnobPan->SetWheelStep(o.wheelKnobs ? kPanKeyStep : 0);
    pmStripDrag->setChecked(o.stripDrag);
    ImageTrackPos->setDragTaken(o.stripDrag);
    pmGlobalShortcuts->setChecked(o.globalShortcuts);
    pmReplayGainMode[size_t(o.replayGain)]->setChecked(true);
    FPlayer->Playlist->ExtInfTitles = o.tagTitles;
    if (FTags->ListTags() != o.tagTitles) {
        FTags->SetListTags(o.tagTitles);
        FStripFile.reset();
        RefreshList();
    }
    for (size_t n = 0; n < pmPreampDb.size(); ++n)
        pmPreampDb[n]->setChecked(preampStepDb(n) == o.replayGainPreampDb);
    pmClipGuard->setChecked(o.replayGainClipGuard);
    player().SetReplayGain({o.replayGain, o.replayGainPreampDb, o.replayGainClipGuard});
    emit OptionsApplied();
}
