#pragma once
// What the user chose beyond the described player. Each choice is off, or at
// its neutral value, by default: with nothing chosen the player is exactly
// the described one. Kept in a section of our own of the settings file.

#include <QString>

class ProfileFile;

enum class ReplayGainMode { Off, Track, Album };

// The window's texts: Japanese as they were written, or their English
// translation; read at start.
enum class UiLanguage { Japanese, English };

struct PlayerOptions {
    bool moreFormats = false;  // FLAC, Opus, AAC and the rest on every add path
    bool tagTitles = false;    // the list and the strip show titles from tags
    ReplayGainMode replayGain = ReplayGainMode::Off;
    int replayGainPreampDb = 0;  // -15..+15
    bool replayGainClipGuard = true;  // the stored peak keeps the gain below clipping
    bool shuffle = false;
    bool wheelKnobs = false;  // the wheel turns the volume and pan knobs by their key steps
    bool stripDrag = false;   // a drag on the position strip shows its target and seeks on release
    UiLanguage language = UiLanguage::Japanese;
    bool globalShortcuts = false;  // the transport keys bound through the desktop's shortcut portal
    bool urlPanel = false;    // a click on "Drop URL" asks for an address; a paste adds the clipboard's
    // The sink played to, by its name; empty for the system's default.
    QString outputDevice;

    bool operator==(const PlayerOptions&) const = default;
};

// A device name longer than this (in UTF-8) is no device's, and is read as
// the default; the sound library refuses it too.
inline constexpr int kMaxOutputDeviceNameBytes = 1024;
// A name that some device could have: within that length, with no control
// characters.
bool IsOutputDeviceName(const QString& name);

// The section's name in the settings file.
QString PlayerOptionsSection();

// Values out of range or unreadable fall back to the defaults, one by one.
PlayerOptions ReadPlayerOptions(const ProfileFile& settings);
// Writes the section where the file has it already or something is chosen,
// so that a player with nothing chosen writes the file it always wrote.
void WritePlayerOptions(ProfileFile& settings, const PlayerOptions& options);
