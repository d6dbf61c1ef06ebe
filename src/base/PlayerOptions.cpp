/*
 * Carries PlayerOptions to and from one section of a ProfileFile. Reading starts from the struct's
 * defaults and replaces a field only when the stored value passes its check, so one bad entry
 * leaves the others alone. Writing changes the ProfileFile in memory; saving it is left to the
 * caller.
 */
#include "PlayerOptions.h"

#include <algorithm>

#include "ProfileFile.h"

namespace {

// These names are the keys in the settings file, shared by the reader and the writer. Renaming one
// makes the values already saved under it unread.
const QString kMoreFormats = QStringLiteral("formats");
const QString kTagTitles = QStringLiteral("tagtitles");
const QString kReplayGain = QStringLiteral("replaygain");
const QString kPreamp = QStringLiteral("preamp");
const QString kClipGuard = QStringLiteral("clipguard");
const QString kShuffle = QStringLiteral("shuffle");
const QString kWheelKnobs = QStringLiteral("wheelknobs");
const QString kStripDrag = QStringLiteral("stripdrag");
const QString kLanguage = QStringLiteral("language");
const QString kGlobalShortcuts = QStringLiteral("globalshortcuts");
const QString kUrlPanel = QStringLiteral("urlpanel");
const QString kOutputDevice = QStringLiteral("device");

bool readFlag(const ProfileFile& settings, const QString& key, bool defaultValue)
{
    const int value = settings.readInteger(PlayerOptionsSection(), key, defaultValue ? 1 : 0);
    // Only 0 and 1 count as an answer: a stored 2 gives the default, not true.
    return value == 0 || value == 1 ? value == 1 : defaultValue;
}

}  // namespace

bool IsOutputDeviceName(const QString& name)
{
    // Validity is tested before the conversion, since toUtf8 would put a replacement character for
    // a lone surrogate. The limit counts bytes: 400 characters of three bytes make 1200 and are
    // refused.
    if (name.isEmpty() || !name.isValidUtf16() || name.toUtf8().size() > kMaxOutputDeviceNameBytes)
        return false;
    // Refuses the codes below 0x20 and those from 0x7f to 0x9f, line ends among them, which a
    // one-line value could not hold.
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u < 0xa0);
    });
}

QString PlayerOptionsSection()
{
    return QStringLiteral("options");
}

PlayerOptions ReadPlayerOptions(const ProfileFile& settings)
{
    PlayerOptions options;
    options.moreFormats = readFlag(settings, kMoreFormats, options.moreFormats);
    options.tagTitles = readFlag(settings, kTagTitles, options.tagTitles);
    const int mode = settings.readInteger(PlayerOptionsSection(), kReplayGain, 0);
    // The check comes before the cast, so a number outside the enum's three values never becomes a
    // ReplayGainMode.
    if (mode >= 0 && mode <= 2)
        options.replayGain = ReplayGainMode(mode);
    const int preamp = settings.readInteger(PlayerOptionsSection(), kPreamp, 0);
    // Out of range is ignored here but clamped when written: a stored 20 reads as 0, while an
    // option of 20 is saved as 15.
    if (preamp >= -15 && preamp <= 15)
        options.replayGainPreampDb = preamp;
    options.replayGainClipGuard = readFlag(settings, kClipGuard, options.replayGainClipGuard);
    options.shuffle = readFlag(settings, kShuffle, options.shuffle);
    options.wheelKnobs = readFlag(settings, kWheelKnobs, options.wheelKnobs);
    options.stripDrag = readFlag(settings, kStripDrag, options.stripDrag);
    const QString language = settings.readString(PlayerOptionsSection(), kLanguage);
    // An exact match, so "EN" or any other text keeps the default, Japanese.
    if (language == QLatin1String("en"))
        options.language = UiLanguage::English;
    options.globalShortcuts = readFlag(settings, kGlobalShortcuts, options.globalShortcuts);
    options.urlPanel = readFlag(settings, kUrlPanel, options.urlPanel);
    // A value cut at the reader's limit is longer than any name, so a name
    // of kilobytes reads as the default, not as a piece of itself.
    const QString device = settings.readString(PlayerOptionsSection(), kOutputDevice);
    if (IsOutputDeviceName(device))
        options.outputDevice = device;
    return options;
}

void WritePlayerOptions(ProfileFile& settings, const PlayerOptions& options)
{
    // Once the section exists it is written even when all is back at the defaults; otherwise the
    // old choices would stay in the file and return at the next read.
    if (options == PlayerOptions() && !settings.sectionExists(PlayerOptionsSection()))
        return;
    const QString section = PlayerOptionsSection();
    settings.writeInteger(section, kMoreFormats, options.moreFormats ? 1 : 0);
    settings.writeInteger(section, kTagTitles, options.tagTitles ? 1 : 0);
    settings.writeInteger(section, kReplayGain, int(options.replayGain));
    settings.writeInteger(section, kPreamp, std::clamp(options.replayGainPreampDb, -15, 15));
    settings.writeInteger(section, kClipGuard, options.replayGainClipGuard ? 1 : 0);
    settings.writeInteger(section, kShuffle, options.shuffle ? 1 : 0);
    settings.writeInteger(section, kWheelKnobs, options.wheelKnobs ? 1 : 0);
    settings.writeInteger(section, kStripDrag, options.stripDrag ? 1 : 0);
    // The reader has no case for "ja": it reaches Japanese by way of the default.
    settings.writeString(section, kLanguage,
                         options.language == UiLanguage::English ? QStringLiteral("en") : QStringLiteral("ja"));
    settings.writeInteger(section, kGlobalShortcuts, options.globalShortcuts ? 1 : 0);
    settings.writeInteger(section, kUrlPanel, options.urlPanel ? 1 : 0);
    // Written only while one is chosen, so the section reads as it did.
    if (IsOutputDeviceName(options.outputDevice))
        settings.writeString(section, kOutputDevice, options.outputDevice);
    else
        settings.deleteKey(section, kOutputDevice);
}
