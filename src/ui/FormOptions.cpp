// The options submenu at the end of the layout menu: what the user may
// choose beyond the described player, each off by default.

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <QAction>
#include <QLabel>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QToolTip>
#include <QTimer>

#include "playlist/AudioObject.h"
#include "playlist/TagShelf.h"
#include "ui/Knob.h"
#include "ui/MainForm.h"
#include "ui/TrackPosImage.h"

namespace {

// Builds the options submenu and keeps its check marks, the player and the knobs in step with
// FPlayerOptions. createOptionsMenu makes the items and connectOptions attaches their handlers. A
// handler for a stored choice copies FPlayerOptions, changes one field and hands the copy to
// SetOptions, which stores it and runs applyOptions over the whole set. The output device list is
// different: fillOutputDevices rebuilds it with its own handlers, and while that menu is open a
// timer watches for changes. applyOptions needs the menu, the player and the tag shelf to exist
// already.
QAction* checkItem(QMenu* menu, const char* name, const QString& caption)
{
    QAction* item = menu->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setCheckable(true);
    return item;
}

// The preamp's items, from the top; the file may hold any whole dB between.
int preampStepDb(size_t n)
{
    // Item 0 is 15 dB, item 5 is 0 dB and item 6 is -3 dB. Building, choosing and checking the
    // items all use this formula, so their indexes agree. The cast comes first because unsigned
    // arithmetic could not go below zero.
    return 15 - 3 * int(n);
}

// A sink's name or description as shown: not a screen wide.
QString shortText(const QString& text)
{
    constexpr int kWidest = 60;
    // A text of 61 characters becomes its first 59 and an ellipsis, which is 60 again; one of
    // exactly 60 stays whole.
    return text.size() > kWidest ? text.left(kWidest - 1) + QChar(0x2026) : text;
}

// And in a menu item, its & shown, not taken for a shortcut.
QString menuText(const QString& text)
{
    // Shortened before the doubling, so the limit counts what is seen and a cut can't split a
    // doubled &.
    return shortText(text).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Descriptions kept for the hint, at most.
constexpr size_t kKeptDescriptions = 512;

}  // namespace

void TForm1::createOptionsMenu()
{
    PopupMenu2->addSeparator()->setObjectName(QStringLiteral("N4"));
    pmOptions = PopupMenu2->addMenu(tr("オプション"));
    pmOptions->setObjectName(QStringLiteral("pmOptions"));
    // A submenu is two objects, the menu itself and the action that shows it in its parent, so
    // each gets its own name.
    pmOptions->menuAction()->setObjectName(QStringLiteral("pmOptionsItem"));

    pmMoreFormats = checkItem(pmOptions, "pmMoreFormats", tr("FLAC・Opus・AAC なども再生"));
    pmTagTitles = checkItem(pmOptions, "pmTagTitles", tr("タグの曲名を表示"));
    pmShuffle = checkItem(pmOptions, "pmShuffle", tr("シャッフル再生"));
    pmWheelKnobs = checkItem(pmOptions, "pmWheelKnobs", tr("マウスホイールでつまみを回す"));
    pmStripDrag = checkItem(pmOptions, "pmStripDrag", tr("位置バーのドラッグでシーク"));
    pmGlobalShortcuts = pmOptions->addAction(tr("グローバルショートカット（メディアキー）"));
    pmGlobalShortcuts->setObjectName(QStringLiteral("pmGlobalShortcuts"));
    pmGlobalShortcuts->setCheckable(true);
    pmUrlPanel = pmOptions->addAction(tr("「Drop URL」のクリックと貼り付けでアドレスを追加"));
    pmUrlPanel->setObjectName(QStringLiteral("pmUrlPanel"));
    pmUrlPanel->setCheckable(true);
    pmOpenAddress = pmOptions->addAction(tr("アドレスを開く…"));
    pmOpenAddress->setObjectName(QStringLiteral("pmOpenAddress"));

    pmReplayGain = pmOptions->addMenu(tr("リプレイゲイン"));
    pmReplayGain->setObjectName(QStringLiteral("pmReplayGain"));
    auto* modes = new QActionGroup(pmReplayGain);
    modes->setExclusive(true);
    // The order of both arrays matters: the index of an item is later cast straight to
    // ReplayGainMode.
    static const char* const modeNames[3] = {"pmReplayGainOff", "pmReplayGainTrack", "pmReplayGainAlbum"};
    // The macro only marks the literals for the translation tools; the lookup happens in tr()
    // inside the loop, so the context here must stay the class name.
    static const char* const modeCaptions[3] = {QT_TRANSLATE_NOOP("TForm1", "使わない"),
                                                QT_TRANSLATE_NOOP("TForm1", "トラック"),
                                                QT_TRANSLATE_NOOP("TForm1", "アルバム")};
    for (size_t n = 0; n < 3; ++n) {
        pmReplayGainMode[n] = checkItem(pmReplayGain, modeNames[n], tr(modeCaptions[n]));
        modes->addAction(pmReplayGainMode[n]);
    }
    pmReplayGain->addSeparator();
    pmPreamp = pmReplayGain->addMenu(tr("プリアンプ"));
    pmPreamp->setObjectName(QStringLiteral("pmPreamp"));
    // A value from the file between the steps checks none of them.
    auto* steps = new QActionGroup(pmPreamp);
    // This policy also lets a click uncheck the current step. The handler then stores the same dB
    // again, and applyOptions puts the mark back.
    steps->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (size_t n = 0; n < pmPreampDb.size(); ++n) {
        const int db = preampStepDb(n);
        // The sign becomes a letter: 3 gives pmPreampP3, -3 gives pmPreampM3, and 0 counts as P.
        const QString name = QStringLiteral("pmPreamp%1%2").arg(db < 0 ? QLatin1Char('M') : QLatin1Char('P')).arg(std::abs(db));
        const QString caption = db > 0 ? QStringLiteral("+%1 dB").arg(db) : QStringLiteral("%1 dB").arg(db);
        // The temporary byte array lives until the call ends, which is enough because checkItem
        // makes a QString of the name.
        pmPreampDb[n] = checkItem(pmPreamp, name.toLatin1().constData(), caption);
        steps->addAction(pmPreampDb[n]);
    }
    pmClipGuard = checkItem(pmReplayGain, "pmClipGuard", tr("クリップ防止"));
    createSleepMenu();
    createEqPresetMenu();

    // In Japanese named in both languages, so that a reader of either finds
    // it; each language keeps its own name, so the way back reads the same.
    pmLanguage = pmOptions->addMenu(tr("言語 / Language"));
    pmLanguage->setObjectName(QStringLiteral("pmLanguage"));
    auto* languages = new QActionGroup(pmLanguage);
    languages->setExclusive(true);
    pmLanguageJapanese = checkItem(pmLanguage, "pmLanguageJapanese", QStringLiteral("日本語"));
    pmLanguageEnglish = checkItem(pmLanguage, "pmLanguageEnglish", QStringLiteral("English"));
    languages->addAction(pmLanguageJapanese);
    languages->addAction(pmLanguageEnglish);
    pmOutputDevice = pmOptions->addMenu(tr("出力先"));
    pmOutputDevice->setObjectName(QStringLiteral("pmOutputDevice"));
    FDeviceWatch = new QTimer(this);
    FDeviceWatch->setObjectName(QStringLiteral("FDeviceWatch"));
    // Only the interval is set here; the timer runs between the opening and the closing of the
    // device menu.
    FDeviceWatch->setInterval(250);
    fillOutputDevices();
}

// Made from what the sound library last heard, which it keeps current on a
// thread of its own: nothing here waits on the server. Opening the menu the
// first time starts the listening, so its list may follow a moment later.
void TForm1::fillOutputDevices()
{
    uint64_t serial = 0;
    // While FDevicesAsked is false the player is not asked and the serial stays 0. Otherwise list
    // and serial come from one call, so the watch compares against the list that is shown.
    const std::vector<TOutputDevice> devices = FDevicesAsked ? FPlayer->OutputDevices(&serial) : std::vector<TOutputDevice>{};
    FDeviceSerial = serial;
    for (const TOutputDevice& device : devices) {
        // Descriptions outlive the devices, so that outputDeviceNotice can still name one that has
        // gone. At the limit new names are no longer added, but known ones are still updated.
        auto known = std::find_if(FDeviceDescriptions.begin(), FDeviceDescriptions.end(),
                                  [&](const auto& d) { return d.first == device.Name; });
        if (known != FDeviceDescriptions.end())
            known->second = device.Description;
        else if (FDeviceDescriptions.size() < kKeptDescriptions)
            FDeviceDescriptions.emplace_back(device.Name, device.Description);
    }
    // Clearing deletes the actions the menu owns, so no pointer to a device item may be kept
    // across a call of this method.
    pmOutputDevice->clear();
    auto* group = new QActionGroup(pmOutputDevice);
    group->setExclusive(true);
    const QString chosen = FPlayerOptions.outputDevice;
    const auto add = [&](const QString& name, const QString& caption, const QString& objectName) {
        QAction* item = pmOutputDevice->addAction(caption);
        item->setObjectName(objectName);
        // The sink's name is the identity of the item; the caption may be shortened or carry an
        // addition and must not be used to find the device.
        item->setData(name);
        item->setCheckable(true);
        item->setChecked(name == chosen);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, name] {
            PlayerOptions options = FPlayerOptions;
            options.outputDevice = name;
            SetOptions(options);
        });
        return item;
    };
    add(QString(), tr("既定"), QStringLiteral("pmOutputDefault"));
    // An empty choice means the default, which has just been added. If this is still false after
    // the loop, the chosen sink gets an item of its own, marked as not found only once devices
    // have been asked for, since before that the list is empty anyway.
    bool listed = chosen.isEmpty();
    for (size_t n = 0; n < devices.size(); ++n) {
        const TOutputDevice& device = devices[n];
        // Two sinks of one description are told apart by their names.
        const bool twin = std::count_if(devices.begin(), devices.end(),
                                        [&](const auto& d) { return d.Description == device.Description; })
                          > 1;
        const QString caption = twin ? device.Description + QStringLiteral(" (") + device.Name + QLatin1Char(')')
                                     : device.Description;
        add(device.Name, menuText(caption), QStringLiteral("pmOutputDevice%1").arg(n));
        listed = listed || device.Name == chosen;
    }
    // The one chosen stays in view while it is away.
    if (!listed)
        add(chosen, menuText(FDevicesAsked ? tr("%1 (見つかりません)").arg(chosen) : chosen),
            QStringLiteral("pmOutputChosen"));
}

// Only words the notice and does not check whether the sink is really away; that is up to the
// caller. With the default chosen the result is empty.
QString TForm1::outputDeviceNotice() const
{
    const QString& name = FPlayerOptions.outputDevice;
    if (name.isEmpty())
        return {};
    auto known = std::find_if(FDeviceDescriptions.begin(), FDeviceDescriptions.end(),
                              [&](const auto& d) { return d.first == name; });
    // A sink whose description was never heard is shown by its name. This is no menu text, so an &
    // is not doubled.
    const QString shown = shortText(known != FDeviceDescriptions.end() ? known->second : name);
    return tr("出力先「%1」が見つからないため既定の出力先で再生しています").arg(shown);
}

void TForm1::connectOptions()
{
    // The handlers listen to triggered, not toggled: setChecked in applyOptions emits only
    // toggled, so setting the marks there does not call back into SetOptions.
    const auto flag = [this](QAction* item, bool PlayerOptions::*field) {
        connect(item, &QAction::triggered, this, [this, item, field] {
            PlayerOptions options = FPlayerOptions;
            // A checkable action has flipped its mark before triggered arrives, so isChecked is
            // already the new choice.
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
    flag(pmUrlPanel, &PlayerOptions::urlPanel);
    connect(pmOpenAddress, &QAction::triggered, this, [this] { pmOpenAddressClick(); });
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
    for (const auto& choice :
         {std::pair(pmLanguageJapanese, UiLanguage::Japanese), std::pair(pmLanguageEnglish, UiLanguage::English)}) {
        // Copied out because the loop variable is gone by the time the handler runs.
        const UiLanguage language = choice.second;
        connect(choice.first, &QAction::triggered, this, [this, language] {
            PlayerOptions options = FPlayerOptions;
            options.language = language;
            // Must come before the test below, as applyOptions sets or clears FLanguageNotice.
            // Choosing the language of the start again therefore shows no tip.
            SetOptions(options);
            // Said at once: nothing on the window changes until the next start.
            if (!FLanguageNotice.isEmpty() && isVisible())
                QToolTip::showText(Panel_Stat->mapToGlobal(QPoint(0, Panel_Stat->height())), FLanguageNotice,
                                   Panel_Stat);
        });
    }
    connect(pmOutputDevice, &QMenu::aboutToShow, this, [this] {
        // Set before the fill, which would otherwise skip the player and list no devices.
        FDevicesAsked = true;
        fillOutputDevices();
        FDeviceWatch->start();
    });
    connect(pmOutputDevice, &QMenu::aboutToHide, FDeviceWatch, &QTimer::stop);
    connect(FDeviceWatch, &QTimer::timeout, this, [this] {
        // Only the serial is wanted here. An unchanged one leaves the open menu alone instead of
        // rebuilding it four times a second.
        uint64_t serial = 0;
        FPlayer->OutputDevices(&serial);
        if (serial != FDeviceSerial)
            fillOutputDevices();
    });
}

// Takes a complete set, not a difference, so callers start from a copy of FPlayerOptions. Nothing
// is written to the settings file here; WriteSettings does that when the window is destroyed.
void TForm1::SetOptions(const PlayerOptions& options)
{
    FPlayerOptions = options;
    applyOptions();
}

// Runs at creation and after each change, and applies the whole set every time, so each step must
// bear being repeated with the same value. FormCreate calls it before the handlers are connected.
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
    pmUrlPanel->setChecked(o.urlPanel);
    // The panel's own events are taken in the window's event filter.
    pnlUrl->setCursor(o.urlPanel ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The mode is used as an index without a check, so it must be one of the three. The exclusive
    // group takes the mark off the previous item.
    pmReplayGainMode[size_t(o.replayGain)]->setChecked(true);
    FPlayer->Playlist->ExtInfTitles = o.tagTitles;
    // Compared first because this method also runs for unrelated options; the list is refreshed
    // only when the tag option has really changed.
    if (FTags->ListTags() != o.tagTitles) {
        FTags->SetListTags(o.tagTitles);
        FStripFile.reset();
        RefreshList();
    }
    // Each step is set or cleared by exact match: 6 checks one item, while 4, lying between 3 and
    // 6, leaves them all unchecked.
    for (size_t n = 0; n < pmPreampDb.size(); ++n)
        pmPreampDb[n]->setChecked(preampStepDb(n) == o.replayGainPreampDb);
    pmClipGuard->setChecked(o.replayGainClipGuard);
    player().SetReplayGain({o.replayGain, o.replayGainPreampDb, o.replayGainClipGuard});
    // The texts were made in the language of the start; another one waits
    // for the next.
    (o.language == UiLanguage::English ? pmLanguageEnglish : pmLanguageJapanese)->setChecked(true);
    // Compared with the language the texts really have. If English was stored but its file is
    // missing, the start counts as Japanese and the notice for English is set.
    if (o.language == FStartLanguage)
        FLanguageNotice.clear();
    else if (o.language == UiLanguage::English)
        FLanguageNotice = tr("次回の起動から English で表示します / English from the next start");
    else
        FLanguageNotice = tr("次回の起動から日本語で表示します / Japanese from the next start");
    // Listeners already see the new FPlayerOptions, but the player gets its output device only
    // after they have returned.
    emit OptionsApplied();
    FPlayer->SetOutputDevice(o.outputDevice);
    // Rebuilt last so that the check mark follows the new choice, and the extra item for an absent
    // sink goes once another is chosen.
    fillOutputDevices();
}
