#pragma once
// Named equaliser curves: the built-in ones, with the names listeners know
// from the classic players, and the user's own, kept in a file of their own
// beside the settings.

#include <QString>

#include <vector>

#include "presets/EqCurve.h"

struct EqPreset {
    QString name;
    EqGainArray gains{};
    bool operator==(const EqPreset&) const = default;
};

// Bass to treble, whole dB within the sliders; Flat first.
const std::vector<EqPreset>& BuiltInEqPresets();

// The user's presets: read once when made, written whole (through a
// temporary and a rename) on every change. Names are unique without regard
// to case; a name saved again replaces the curve it had.
class EqPresetStore {
public:
    static constexpr int kMaxPresets = 200;
    static constexpr int kMaxNameLength = 64;

    // A file that is missing or unreadable gives no presets; entries that
    // make no sense are left out one by one.
    explicit EqPresetStore(QString fileName);

    const QString& fileName() const { return FFileName; }
    const std::vector<EqPreset>& presets() const { return FPresets; }
    const EqPreset* find(const QString& name) const;

    // The name as it is kept: blanks around it gone, line breaks and other
    // controls made blanks, at most kMaxNameLength characters.
    static QString keptName(const QString& name);

    enum class Saved { Added, Replaced, Full, NoName, WriteFailed };
    // Gains beyond the sliders are clamped. On WriteFailed nothing changed.
    Saved save(const QString& name, const EqGainArray& gains);
    // The same for many at once, written once: a library of thousands of
    // curves costs one write. Says for each what became of it; on a failed
    // write every one is WriteFailed and nothing changed.
    std::vector<Saved> save(const std::vector<EqPreset>& presets);
    // false when there is no such preset or the file could not be written
    // (then it stays).
    bool remove(const QString& name);

private:
    static Saved put(std::vector<EqPreset>& presets, const EqPreset& preset);
    bool write(const std::vector<EqPreset>& presets) const;

    QString FFileName;
    std::vector<EqPreset> FPresets;
};

// Where the user's presets are kept: beside the settings file, named after
// it ("quavix.ini" keeps them in "quavix-presets.ini").
QString EqPresetsFileFor(const QString& settingsFile);
