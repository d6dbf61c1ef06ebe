/*
 * Provides the fixed equaliser presets and a store of the user's own, kept in a file as numbered
 * pairs of name and gains. The store loads the file once, when constructed. After that a save or
 * removal changes a copy of the list, writes the copy out and adopts it only if the write
 * succeeded, so the list in memory never runs ahead of the file. Names are tidied the same way on
 * loading and saving and compared without regard to case, which keeps them unique in the store.
 */
#include "presets/EqPresets.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include "base/ProfileFile.h"

namespace {

const QString kSection = QStringLiteral("presets");

QString nameKey(size_t n)
{
    // Keys count from 1: n = 0 gives name1.
    return QStringLiteral("name%1").arg(n + 1);
}

QString gainsKey(size_t n)
{
    return QStringLiteral("gains%1").arg(n + 1);
}

QString gainsText(const EqGainArray& gains)
{
    QStringList parts;
    for (const int g : gains)
        parts << QString::number(g);
    return parts.join(QLatin1Char(' '));
}

// The reverse of gainsText: takes exactly ten whole numbers from -15 to 15, with one or more
// spaces between them. A refusal may leave gains partly filled, so the caller must discard it.
bool readGains(const QString& text, EqGainArray& gains)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != kEqBandCount)
        return false;
    for (size_t n = 0; n < gains.size(); ++n) {
        bool ok = false;
        gains[n] = parts[qsizetype(n)].toInt(&ok);
        if (!ok || std::abs(gains[n]) > kEqMaxGainDb)
            return false;
    }
    return true;
}

}  // namespace

const std::vector<EqPreset>& BuiltInEqPresets()
{
    // 80 120 250 500 750 1k 2k 4k 8k 16k
    static const std::vector<EqPreset> presets = {
        {QStringLiteral("Flat"), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {QStringLiteral("Classical"), {0, 0, 0, 0, 0, 0, -2, -4, -5, -6}},
        {QStringLiteral("Club"), {0, 0, 2, 4, 4, 4, 3, 2, 0, 0}},
        {QStringLiteral("Dance"), {8, 7, 3, 0, 0, -2, -4, -4, -1, 0}},
        {QStringLiteral("Full Bass"), {8, 8, 6, 3, 1, -2, -4, -6, -7, -7}},
        {QStringLiteral("Full Bass & Treble"), {6, 5, 2, -3, -4, -2, 1, 5, 7, 8}},
        {QStringLiteral("Full Treble"), {-7, -7, -6, -3, 0, 2, 6, 9, 10, 11}},
        {QStringLiteral("Laptop Speakers/Headphones"), {4, 6, 3, -2, -2, 0, 2, 5, 7, 8}},
        {QStringLiteral("Large Hall"), {8, 8, 5, 3, 0, -2, -4, -4, -2, 0}},
        {QStringLiteral("Live"), {-4, -2, 0, 2, 3, 3, 3, 2, 2, 2}},
        {QStringLiteral("Party"), {6, 6, 2, 0, 0, 0, 0, 0, 3, 6}},
        {QStringLiteral("Pop"), {-1, 1, 3, 4, 4, 3, 1, -1, -1, -1}},
        {QStringLiteral("Reggae"), {1, 0, -1, -4, -2, 2, 5, 4, 1, 0}},
        {QStringLiteral("Rock"), {5, 4, 2, -2, -3, -1, 2, 4, 5, 6}},
        {QStringLiteral("Ska"), {-2, -3, -3, -1, 1, 3, 5, 6, 6, 5}},
        {QStringLiteral("Soft"), {3, 1, 0, -1, 0, 2, 5, 7, 8, 9}},
        {QStringLiteral("Soft Rock"), {3, 2, 1, 0, -1, -2, -1, 1, 3, 6}},
        {QStringLiteral("Techno"), {7, 6, 3, -2, -3, -1, 2, 5, 6, 6}},
    };
    return presets;
}

EqPresetStore::EqPresetStore(QString fileName) : FFileName(std::move(fileName))
{
    const ProfileFile file(FFileName);
    // The file keeps name1, gains1, name2, ... in pairs; a pair that makes
    // no sense is passed over, a missing one ends the list.
    for (size_t n = 0; n < size_t(10 * kMaxPresets) && FPresets.size() < size_t(kMaxPresets); ++n) {
        QString name, gains;
        // A file full of senseless pairs cannot hold up the start for long: the loop looks at ten
        // times kMaxPresets pairs at most.
        if (!file.readValue(kSection, nameKey(n), name) || !file.readValue(kSection, gainsKey(n), gains))
            break;
        EqPreset preset;
        preset.name = keptName(name);
        // Compared after tidying, as tidying can make two names alike; of such a pair the first in
        // the file stays.
        if (preset.name.isEmpty() || find(preset.name) || !readGains(gains, preset.gains))
            continue;
        FPresets.push_back(preset);
    }
}

// The pointer leads into FPresets, which a successful save or remove replaces; do not keep it
// across either.
const EqPreset* EqPresetStore::find(const QString& name) const
{
    const auto it = std::find_if(FPresets.begin(), FPresets.end(),
                                 [&](const EqPreset& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
    return it == FPresets.end() ? nullptr : &*it;
}

QString EqPresetStore::keptName(const QString& name)
{
    QString kept = name;
    for (QChar& c : kept)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    // Comes after the replacement above so that the new spaces collapse too. A name of nothing but
    // blanks and control characters ends up empty, which loading and saving both refuse.
    kept = kept.simplified();
    if (kept.size() > kMaxNameLength) {
        kept.truncate(kMaxNameLength);
        // Never half a surrogate pair.
        if (kept.back().isHighSurrogate())
            kept.chop(1);
        // The cut can fall just behind a space, which would otherwise stay at the end.
        kept = kept.trimmed();
    }
    return kept;
}

// Works only on the list it is handed, so save can try a whole batch on a copy.
EqPresetStore::Saved EqPresetStore::put(std::vector<EqPreset>& presets, const EqPreset& given)
{
    EqPreset preset;
    preset.name = keptName(given.name);
    if (preset.name.isEmpty())
        return Saved::NoName;
    // Gains out of range are clamped here, 20 to 15 for instance, whereas readGains refuses them.
    for (size_t n = 0; n < given.gains.size(); ++n)
        preset.gains[n] = std::clamp(given.gains[n], -kEqMaxGainDb, kEqMaxGainDb);
    const auto same = std::find_if(presets.begin(), presets.end(), [&](const EqPreset& p) {
        return p.name.compare(preset.name, Qt::CaseInsensitive) == 0;
    });
    // Looked up before the limit is tested, so a full store can still replace a preset.
    if (same != presets.end()) {
        *same = preset;
        return Saved::Replaced;
    }
    if (presets.size() >= size_t(kMaxPresets))
        return Saved::Full;
    presets.push_back(preset);
    return Saved::Added;
}

EqPresetStore::Saved EqPresetStore::save(const QString& name, const EqGainArray& gains)
{
    return save(std::vector<EqPreset>{{name, gains}}).front();
}

std::vector<EqPresetStore::Saved> EqPresetStore::save(const std::vector<EqPreset>& presets)
{
    std::vector<EqPreset> next = FPresets;
    std::vector<Saved> saved;
    bool changed = false;
    for (const EqPreset& preset : presets) {
        // Each preset meets those put before it: "Soft" and then "soft", both new, give Added and
        // Replaced, and the second one's gains stay.
        saved.push_back(put(next, preset));
        changed = changed || saved.back() == Saved::Added || saved.back() == Saved::Replaced;
    }
    if (!changed)
        return saved;
    // One write covers the batch, so its failure is reported for every preset, even one already
    // refused for its name, and FPresets stays as it was.
    if (!write(next))
        return std::vector<Saved>(presets.size(), Saved::WriteFailed);
    FPresets = std::move(next);
    return saved;
}

bool EqPresetStore::remove(const QString& name)
{
    std::vector<EqPreset> next = FPresets;
    const auto gone = std::remove_if(next.begin(), next.end(),
                                     [&](const EqPreset& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
    // An unknown name and a failed write both return false.
    if (gone == next.end())
        return false;
    next.erase(gone, next.end());
    if (!write(next))
        return false;
    FPresets = std::move(next);
    return true;
}

bool EqPresetStore::write(const std::vector<EqPreset>& presets) const
{
    // Without a file name the store can hold nothing: a save that changes something then reports
    // WriteFailed.
    if (FFileName.isEmpty())
        return false;
    ProfileFile file(FFileName, kSection);
    std::vector<ProfileFile::KeyValue> entries;
    // Numbered afresh from 1 each time, so a removal leaves no gap; the constructor stops at the
    // first missing pair and would lose all that follow.
    for (size_t n = 0; n < presets.size(); ++n) {
        entries.emplace_back(nameKey(n), presets[n].name);
        entries.emplace_back(gainsKey(n), gainsText(presets[n].gains));
    }
    file.writeSection(kSection, std::move(entries));
    return file.save();
}

QString EqPresetsFileFor(const QString& settingsFile)
{
    const QFileInfo settings(settingsFile);
    // Only the last extension goes: my.player.ini gives my.player-presets.ini. A name such as .ini
    // leaves no base, hence the fallback.
    QString base = settings.completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("quavix");
    return settings.dir().filePath(base + QStringLiteral("-presets.ini"));
}
