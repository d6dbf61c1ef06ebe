#include "PlayListClass.h"

#include <QDir>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "ExistingFiles.h"
#include "PlaylistLog.h"
#include "base/CaughtException.h"
#include "base/CdAddress.h"
#include "base/NameKind.h"
#include "base/PathRules.h"
#include "base/ProfileFile.h"
#include "base/TextFile.h"
#include "engine/sound/bytes/PlaylistMeter.h"

namespace {

const QString kPlaylistSection = QStringLiteral("playlist");

// The values of one entry of a PLS file, each missing or as written.
struct PlsEntry {
    std::optional<QStringView> file;
    std::optional<QStringView> title;
    std::optional<QStringView> length;
};

enum class PlsKey { File, Title, Length, Other };

// Splits "File12" into its kind and number. The number is decimal without
// leading zeros, as the writer makes it: "File012" names no entry, just as
// looking up "File12" would not find it.
PlsKey classifyKey(QStringView key, int& number)
{
    PlsKey kind = PlsKey::Other;
    QStringView digits;
    for (const auto& [prefix, k] :
         {std::pair{u"File", PlsKey::File}, std::pair{u"Title", PlsKey::Title}, std::pair{u"Length", PlsKey::Length}}) {
        if (key.startsWith(QStringView(prefix), Qt::CaseInsensitive)) {
            kind = k;
            digits = key.sliced(QStringView(prefix).size());
            break;
        }
    }
    if (kind == PlsKey::Other || digits.isEmpty() || digits.size() > 10 || digits.front() == u'0')
        return PlsKey::Other;
    qint64 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return PlsKey::Other;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value > INT_MAX)
        return PlsKey::Other;
    number = int(value);
    return kind;
}

// The entries of a [playlist] section in the order of their numbers, up to
// NumberOfEntries. One walk over the section instead of three lookups per
// entry; the first of repeated keys wins, as a lookup would find it. Only the
// numbers present cost anything, however large the count.
std::vector<PlsEntry> plsEntries(const std::vector<ProfileFile::KeyValueView>& values, TDroppedEntries& dropped)
{
    int count = 0;
    bool countSeen = false;
    std::vector<std::pair<int, PlsKey>> keys;  // number and kind of each value
    keys.reserve(values.size());
    for (const auto& [key, value] : values) {
        int number = 0;
        const PlsKey kind = classifyKey(key, number);
        keys.emplace_back(number, kind);
        if (kind == PlsKey::Other && !countSeen && key.compare(u"NumberOfEntries", Qt::CaseInsensitive) == 0) {
            countSeen = true;
            if (!ProfileFile::parseInteger(ProfileFile::cutValue(value), count))
                count = 0;  // no whole number
        }
    }

    std::vector<std::pair<int, size_t>> order;  // number, index into values
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].second != PlsKey::Other && keys[i].first <= count)
            order.emplace_back(keys[i].first, i);
        else if (keys[i].second == PlsKey::File)
            dropped.note(TDroppedEntries::PastCount, values[i].second);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<PlsEntry> entries;
    for (size_t i = 0; i < order.size();) {
        PlsEntry& entry = entries.emplace_back();
        for (const int number = order[i].first; i < order.size() && order[i].first == number; ++i) {
            const size_t at = order[i].second;
            std::optional<QStringView>& slot = keys[at].second == PlsKey::File    ? entry.file
                                               : keys[at].second == PlsKey::Title ? entry.title
                                                                                  : entry.length;
            if (!slot)
                slot = keys[at].second == PlsKey::File ? values[at].second : ProfileFile::cutValue(values[at].second);
        }
    }
    return entries;
}

// A local path that a plain File value would not give back: bytes that are
// not UTF-8 (held as lone surrogates), a line break, a '\' (read as a folder
// separator) or a blank or control character at its end (trimmed). Such a
// path is written as a file:// URI of its bytes, which other players read
// as well; any other as it is.
bool needsFileUri(QStringView file)
{
    if (!file.startsWith(u'/'))
        return false;
    if (file.back().unicode() <= 32)
        return true;
    for (qsizetype i = 0; i < file.size(); ++i) {
        const char16_t c = file.at(i).unicode();
        if (c == u'\n' || c == u'\r' || c == u'\\')
            return true;
        if (QChar::isHighSurrogate(c) && i + 1 < file.size() && file.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c))
            return true;
    }
    return false;
}

void logUnread(const QString& fileName, TextFileStatus status)
{
    qCWarning(lcPlaylist, "a playlist could not be read: %s",
              status == TextFileStatus::Missing    ? "no such file"
              : status == TextFileStatus::TooLarge ? "it is too large"
                                                   : "it is no file that may be read");
    qCDebug(lcPlaylist, "unread: %s", qUtf8Printable(fileName));
}

// What "#EXTINF:seconds,title" says: a title (none when empty) and a
// length text ("0" for none, -1 or a broken number). Attributes between
// the seconds and the comma (key="value", commas inside quotes) are passed
// over.
struct ExtInf {
    std::optional<QString> title;
    QString length = QStringLiteral("0");
};

std::optional<ExtInf> parseExtInf(QStringView line)
{
    const QStringView tag(u"#EXTINF:");
    if (!line.startsWith(tag, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView rest = line.sliced(tag.size());
    ExtInf info;
    qsizetype comma = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u'"')
            quoted = !quoted;
        else if (rest[i] == u',' && !quoted) {
            comma = i;
            break;
        }
    }
    const QStringView head = comma < 0 ? rest : rest.first(comma);
    qsizetype digits = 0;
    while (digits < head.size() && head[digits] >= u'0' && head[digits] <= u'9')
        ++digits;
    // Past nine digits no length is meant: over thirty years.
    if (digits > 0 && digits <= 9 && head.first(digits).toInt() > 0)
        info.length = QString::number(head.first(digits).toInt());
    if (comma >= 0) {
        const QStringView title = TrimControlView(rest.sliced(comma + 1));
        if (!title.isEmpty())
            info.title = title.toString();
    }
    return info;
}

// A relative link on the page at base, resolved as a browser resolves it.
QString resolveLink(const QString& base, const QString& link)
{
    if (link.isEmpty())
        return {};
    const QString url = QUrl(base).resolved(QUrl(link)).toString(QUrl::FullyEncoded);
    return IsInternetAddress(url) ? url : QString();
}

}  // namespace

void TPlaylist::Add(const QString& file, const QString& title)
{
    Files.append(file);
    Titles.append(title);
    Lengths.append(QStringLiteral("0"));
}

void TPlaylist::Insert(int i, const QString& file, const QString& title)
{
    i = std::clamp(i, 0, Count());
    Files.insert(i, file);
    Titles.insert(i, title);
    Lengths.insert(i, QStringLiteral("0"));
}

void TPlaylist::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    Files.removeAt(i);
    Titles.removeAt(i);
    Lengths.removeAt(i);
}

void TPlaylist::Clear()
{
    Files.clear();
    Titles.clear();
    Lengths.clear();
}

QString TPlaylist::TitleFromPath(const QString& path)
{
    return ::TitleFromPath(path);
}

QString TPlaylist::ResolvePath(const QString& entry)
{
    QString e = TrimControl(entry);
    if (IsInternetAddress(e))
        return e;
    // Stands for an absolute path, in a downloaded list as in a file.
    if (IsFileUri(e))
        return LocalPathOfFileUri(e);
    // A CD track of a drive here; a list from a server names none, as it
    // names no device.
    if (IsCdAddress(e))
        return BaseAddress.isEmpty() ? e : QString();
    e.replace(u'\\', u'/');
    if (!BaseFolder.endsWith(u'/'))
        BaseFolder += u'/';
    if (!BaseAddress.isEmpty()) {
        // An absolute path stays a local file, as in a playlist on disk;
        // "//host/path" names another server.
        if (e.startsWith(u'/') && !e.startsWith(u"//"))
            return e;
        return resolveLink(BaseAddress, e);
    }
    if (e.startsWith(u'/'))
        return e;
    return BaseFolder + e;
}

void TPlaylist::startReading(const QString& fileName)
{
    // A playlist named by a relative path lies below the current folder, so
    // its relative entries still resolve to absolute paths.
    const QString absolute = fileName.startsWith(u'/') ? fileName : QDir::currentPath() + u'/' + fileName;
    BaseFolder = ExtractFilePath(absolute);
    BaseAddress.clear();
}

bool TPlaylist::appendEntry(const QString& raw, const QString& title, bool titleGiven, const QString& length,
                            ExistingFiles& existing)
{
    QString name = ResolvePath(raw);
    // Lists made where letter case does not count may name a file in
    // another case; it is kept as the disk spells it.
    if (!name.isEmpty() && !IsInternetAddress(name) && !IsCdAddress(name))
        name = existing.findFile(name);
    if (name.isEmpty())
        return false;
    Files.append(name);
    Titles.append(titleGiven ? title : TitleFromPath(name));
    Lengths.append(length);
    return true;
}

bool TPlaylist::LoadPLS(const QString& fileName)
{
    try {
        startReading(fileName);
        const ProfileFile pls(fileName);
        if (pls.loadStatus() != TextFileStatus::Read && pls.loadStatus() != TextFileStatus::Missing) {
            logUnread(fileName, pls.loadStatus());
            return false;
        }
        appendPLS(pls, -1);
        return true;
    } catch (...) {
        LogCaughtException(lcPlaylist(), "reading a playlist");
        return false;
    }
}

bool TPlaylist::LoadM3U(const QString& fileName)
{
    try {
        startReading(fileName);
        QString text;
        if (const TextFileStatus status = ReadTextFile(fileName, text); status != TextFileStatus::Read) {
            logUnread(fileName, status);
            return false;
        }
        appendM3U(text, -1);
        return true;
    } catch (...) {
        LogCaughtException(lcPlaylist(), "reading a playlist");
        return false;
    }
}

bool TPlaylist::ReadPLS(const QByteArray& bytes, const QString& address)
{
    try {
        BaseAddress = address;
        return appendPLS(ProfileFile::fromBytes(bytes), snd::PlaylistMeter::kMaxEntries);
    } catch (...) {
        LogCaughtException(lcPlaylist(), "reading a downloaded playlist");
        return false;
    }
}

bool TPlaylist::ReadM3U(const QByteArray& bytes, const QString& address)
{
    try {
        BaseAddress = address;
        return appendM3U(DecodeText(bytes), snd::PlaylistMeter::kMaxEntries);
    } catch (...) {
        LogCaughtException(lcPlaylist(), "reading a downloaded playlist");
        return false;
    }
}

bool TPlaylist::appendPLS(const ProfileFile& pls, int maxEntries)
{
    ExistingFiles existing;
    TDroppedEntries dropped;
    int appended = 0;
    for (const PlsEntry& entry : plsEntries(pls.values(kPlaylistSection, ProfileFile::Cut::None), dropped)) {
        if (!entry.file) {
            dropped.note(TDroppedEntries::NoFile, entry.title.value_or(QStringView()));
            continue;
        }
        if (maxEntries >= 0 && appended == maxEntries) {
            dropped.note(TDroppedEntries::PastLimit, *entry.file);
            dropped.report();
            return false;
        }
        // A title is shown as written; only a missing one comes from the path.
        const bool kept =
            appendEntry(entry.file->toString(), entry.title.value_or(QStringView()).toString(), entry.title.has_value(),
                        entry.length ? entry.length->toString() : QStringLiteral("0"), existing);
        appended += kept;
        if (!kept)
            dropped.note(TDroppedEntries::NamesNothing, *entry.file);
    }
    dropped.report();
    return true;
}

bool TPlaylist::appendM3U(QStringView text, int maxEntries)
{
    ExistingFiles existing;
    TDroppedEntries dropped;
    int appended = 0;
    std::optional<ExtInf> info;  // for the next entry
    for (QStringView line : SplitLineViews(text)) {
        const QStringView entry = TrimControlView(line);
        // Comments, the extended header and its track-information lines.
        if (entry.isEmpty() || entry.startsWith(u'#')) {
            std::optional<ExtInf> read = ExtInfTitles ? parseExtInf(entry) : std::nullopt;
            if (read)
                info = std::move(read);
            continue;
        }
        if (maxEntries >= 0 && appended == maxEntries) {
            dropped.note(TDroppedEntries::PastLimit, entry);
            dropped.report();
            return false;
        }
        const ExtInf given = info.value_or(ExtInf());
        info.reset();
        const bool kept =
            appendEntry(entry.toString(), given.title.value_or(QString()), given.title.has_value(), given.length, existing);
        appended += kept;
        if (!kept)
            dropped.note(TDroppedEntries::NamesNothing, entry);
    }
    dropped.report();
    return true;
}

void TPlaylist::SavePLS(const QString& fileName)
{
    try {
        std::vector<ProfileFile::KeyValue> entries;
        entries.reserve(size_t(Count()) * 3 + 2);
        for (int i = 0; i < Count(); ++i) {
            const QString number = QString::number(i + 1);
            const QString& file = Files.at(i);
            const QString title = Titles.value(i);
            const bool uri = needsFileUri(file);
            entries.emplace_back(QStringLiteral("File") + number, uri ? FileUriOfPath(file) : file);
            // The title made from such a path would not come back either
            // (bytes, line breaks, blanks at its end): left out, reading
            // derives the same again. Any other is written, a line break as
            // a blank: a title is no path.
            if (!uri || title != TitleFromPath(file))
                entries.emplace_back(QStringLiteral("Title") + number, title);
            entries.emplace_back(QStringLiteral("Length") + number, Lengths.value(i, QStringLiteral("0")));
        }
        entries.emplace_back(QStringLiteral("NumberOfEntries"), QString::number(Count()));
        entries.emplace_back(QStringLiteral("Version"), QStringLiteral("2"));

        // A fresh section: a shorter list leaves no keys of a longer one. The
        // old one is not even read; other sections of the file are kept.
        ProfileFile pls(fileName, kPlaylistSection);
        pls.writeSection(kPlaylistSection, std::move(entries));
        if (!pls.save())
            qCWarning(lcPlaylist, "a playlist was not saved: its file could not be replaced");
    } catch (...) {
        // Saving reports nothing; the old file stays as it was.
        LogCaughtException(lcPlaylist(), "saving a playlist");
    }
}
