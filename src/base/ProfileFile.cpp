/*
 * Reads a text of "[section]" headers and "key=value" lines, answers lookups, takes edits and
 * writes it back with untouched lines byte for byte. load decodes the bytes, parse and parseLine
 * sort the lines into FSections, and hashed indexes find sections and keys. Lines hold views and
 * not strings: into FBytes, into FText, or into the written texts in FOwned and FOwnedSections, so
 * those must stay unchanged while a line refers to them. An edit empties a line's asRead, and
 * serialize formats such lines anew; save hands the result to ReplaceFile.
 */
#include "ProfileFile.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cstring>

#include "FileReplace.h"

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Only blanks and tabs: an ideographic space ending a title is part of it.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.sliced(begin, end - begin);
}

// The name without blanks around it; shares the text when there are none.
QString trimmedName(const QString& name)
{
    const QStringView trimmed = trimBlanks(name);
    return trimmed.size() == name.size() ? name : trimmed.toString();
}

// The longest beginning of value that fits maxBytes in UTF-8, never ending inside a character; a
// view of the same text.
QStringView cutToUtf8Bytes(QStringView value, int maxBytes)
{
    // A UTF-16 unit needs at most three bytes (a surrogate pair takes four for two units), so a
    // short value passes without being counted.
    if (value.size() * 3 <= maxBytes)
        return value;
    qsizetype bytes = 0;
    const qsizetype size = value.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = value.at(i).unicode();
        // Also the length for a lone surrogate, which UTF-8 output replaces with the three-byte
        // U+FFFD.
        int length = 3;
        int units = 1;
        if (c < 0x80)
            length = 1;
        else if (c < 0x800)
            length = 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < size && value.at(i + 1).isLowSurrogate()) {
            length = 4;
            units = 2;
        }
        // With maxBytes 4, one ASCII letter and two kana count 1, then 4, then 7, so the cut falls
        // before the second kana.
        if (bytes + length > maxBytes)
            return value.left(i);
        bytes += length;
        i += units - 1;
    }
    return value;
}

// A line end inside a key or value would split the entry in two at the next read, so each '\r' and
// '\n' becomes a blank.
QString oneLine(const QString& text)
{
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        return text;  // shared, not copied
    QString out = text;
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

}  // namespace

// Must give equal hashes for names that NameEqual calls equal; a change to the folding of one
// needs the same in the other.
size_t ProfileFile::NameHash::operator()(QStringView name) const
{
    // Folds code point by code point, as the case-insensitive compare does.
    size_t hash = 0xcbf29ce484222325ULL;
    const qsizetype size = name.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = name.at(i).unicode();
        if (c < 0x80) {
            // The short way for ASCII has to agree with toCaseFolded: the Kelvin sign U+212A folds
            // to 'k', the same as 'K' does here.
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
        } else {
            if (QChar::isHighSurrogate(c) && i + 1 < size && name.at(i + 1).isLowSurrogate())
                c = QChar::surrogateToUcs4(char16_t(c), name.at(++i).unicode());
            c = QChar::toCaseFolded(c);
        }
        hash = (hash ^ c) * 0x100000001b3ULL;
    }
    // Mixes the high bits into the low ones, which matter most where a table picks its bucket from
    // them.
    return hash ^ (hash >> 29);
}

bool ProfileFile::NameEqual::operator()(QStringView a, QStringView b) const noexcept
{
    if (a.size() == b.size()) {
        // Most names are ASCII: compare those without the Unicode tables.
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            char16_t x = a.at(i).unicode();
            char16_t y = b.at(i).unicode();
            // From the first character outside ASCII the quick loop cannot decide; the whole names
            // then go to the Unicode compare below.
            if (x >= 0x80 || y >= 0x80)
                break;
            if (x >= u'A' && x <= u'Z')
                x += u'a' - u'A';
            if (y >= u'A' && y <= u'Z')
                y += u'a' - u'A';
            if (x != y)
                return false;
        }
        if (i == a.size())
            return true;
    }
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A file that was not read leaves just the section without a header, and FLoadStatus holds the
// reason. A section named in sectionToReplace keeps its place, but its lines are not stored, for a
// caller about to write it anew.
ProfileFile::ProfileFile(const QString& fileName, const QString& sectionToReplace) : FFileName(fileName)
{
    QByteArray bytes;
    FLoadStatus = ReadFileBytes(fileName, bytes);
    FSections.push_back(Section{});  // the lines before the first section
    if (FLoadStatus == TextFileStatus::Read)
        load(bytes, trimBlanks(sectionToReplace));
}

ProfileFile::ProfileFile(InMemory, const QByteArray& bytes) : FLoadStatus(TextFileStatus::Read)
{
    // parse and parseLine add to FSections.back(), so one section has to exist before load runs.
    FSections.push_back(Section{});
    load(bytes, QStringView());
}

ProfileFile ProfileFile::fromBytes(const QByteArray& bytes)
{
    return ProfileFile(InMemory{}, bytes);
}

// Fills FBytes and FText before any line is made, since the lines keep views of both. Neither may
// be changed afterwards.
void ProfileFile::load(const QByteArray& bytes, QStringView skipped)
{
    FBytes = bytes;
    QByteArrayView view(FBytes);
    FHadMark = view.startsWith("\xEF\xBB\xBF");
    if (FHadMark)
        view = view.sliced(3);

    // Each line's bytes with its line end, split where the text is split.
    std::vector<QByteArrayView> asRead;
    const qsizetype size = view.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char c = view.at(i);
        if (c != '\r' && c != '\n')
            continue;
        // "\r\n" is one line end; taken as two it would add an empty line and shift asRead against
        // the decoded lines.
        if (c == '\r' && i + 1 < size && view.at(i + 1) == '\n')
            ++i;
        asRead.push_back(view.sliced(start, i + 1 - start));
        start = i + 1;
    }
    // The last line may have no line end; serialize supplies one if something follows it.
    if (start < size)
        asRead.push_back(view.sliced(start));
    const auto withoutEnd = [](QByteArrayView line) {
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line;
    };

    // The one mark is gone; a U+FEFF after it is a character of the text.
    QStringDecoder utf8(QStringConverter::Utf8,
                        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    FText = utf8.decode(view);
    // The usual case: the whole text is UTF-8 and was decoded in one go.
    if (!utf8.hasError()) {
        parse(SplitLineViews(FText), asRead, skipped);
        return;
    }

    // Line by line: each line that is UTF-8 as UTF-8, every other as CP932.
    // Where each line starts in FText: the views come once it stops growing.
    std::vector<std::pair<qsizetype, qsizetype>> pieces;
    pieces.reserve(asRead.size());
    FText.clear();
    FText.reserve(view.size());
    Cp932Decoder cp932;
    for (const QByteArrayView bytesRead : asRead) {
        const QByteArrayView line = withoutEnd(bytesRead);
        const qsizetype begin = FText.size();
        if (line.isValidUtf8())
            FText += utf8.decode(line);
        else
            FText += cp932(line);
        pieces.emplace_back(begin, FText.size() - begin);
    }
    std::vector<QStringView> lines;
    lines.reserve(pieces.size());
    // The offsets become views here, after the last append, because growing FText could have moved
    // its characters.
    for (const auto& [begin, length] : pieces)
        lines.push_back(QStringView(FText).sliced(begin, length));
    parse(lines, asRead, skipped);
}

// Keeps a written text alive for the lines that view it. A text that writeString later replaces
// stays in FOwned as well.
QStringView ProfileFile::own(const QString& text)
{
    FOwned.push_back(text);
    return FOwned.back();
}

// Needs one entry in asRead for each line, in the same order. The first pass counts and the second
// stores.
void ProfileFile::parse(const std::vector<QStringView>& lines, const std::vector<QByteArrayView>& asRead,
                        QStringView skipped)
{
    // Count the lines of each section first, so a section of many lines is
    // allocated once rather than grown and copied again and again.
    std::vector<size_t> counts(1, 0);
    // counts[0] is for the lines before the first header; each line that begins with '[' opens the
    // next count, just as parseLine takes it for a header.
    for (QStringView line : lines) {
        if (trimBlanks(line).startsWith(u'['))
            counts.push_back(0);
        else
            ++counts.back();
    }
    size_t section = 0;
    FSections.back().lines.reserve(counts[0]);
    bool keep = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        // parseLine does not add a section for each header, so the size tells whether back() is
        // the new one or still an earlier one.
        const size_t before = FSections.size();
        keep = parseLine(line, asRead[i], skipped, keep);
        if (trimBlanks(line).startsWith(u'[')) {
            ++section;
            if (FSections.size() != before && keep)
                FSections.back().lines.reserve(counts[section]);
        }
    }
}

// The result says whether the lines that follow are stored; the caller passes it back in as keep
// until the next header changes it.
bool ProfileFile::parseLine(QStringView raw, QByteArrayView asRead, QStringView skipped, bool keep)
{
    const QStringView line = trimBlanks(raw);
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        Section section;
        // For "[ Main ] x" the ']' is at 7, so six characters from 1 are trimmed to "Main".
        // Without a ']' the rest of the line is the name. Text behind the ']' survives only in
        // headerAsRead.
        section.name = trimBlanks(close < 0 ? line.sliced(1) : line.sliced(1, close - 1)).toString();
        section.hasHeader = true;
        section.headerAsRead = asRead;
        // Other sections with a repeated name are all stored, though the index keeps pointing at
        // the first. Repeats of the section being replaced are dropped.
        const bool replaced = !skipped.isEmpty() && NameEqual()(section.name, skipped);
        // Only the first of several equal sections has a place to keep.
        if (FSectionIndex.try_emplace(section.name, qsizetype(FSections.size())).second || !replaced)
            FSections.push_back(std::move(section));
        return !replaced;
    }
    if (!keep)
        return false;
    const qsizetype equals = line.indexOf(u'=');
    const bool comment = line.startsWith(u';') || line.startsWith(u'#');
    // A line that begins with '=' has no key, nor has a comment. The first '=' divides: "a = b =
    // c" gives the key "a" and the value "b = c".
    const QStringView key = equals > 0 && !comment ? trimBlanks(line.first(equals)) : QStringView();
    if (key.isEmpty())
        FSections.back().lines.push_back(Line{QStringView(), raw, asRead});
    else
        FSections.back().lines.push_back(Line{key, trimBlanks(line.sliced(equals + 1)), asRead});
    return true;
}

const ProfileFile::NameIndex<QStringView>& ProfileFile::keyIndexOf(const Section& section)
{
    if (!section.indexed) {
        section.keyIndex.clear();
        section.keyIndex.reserve(section.lines.size());
        for (qsizetype i = 0; i < qsizetype(section.lines.size()); ++i) {
            // try_emplace leaves an entry that is there, so of repeated keys the first line wins.
            if (!section.lines[size_t(i)].key.isEmpty())
                section.keyIndex.try_emplace(section.lines[size_t(i)].key, i);
        }
        section.indexed = true;
    }
    return section.keyIndex;
}

// Needed after sections are erased, because the index holds positions. Going upwards keeps the
// first of equal names.
void ProfileFile::reindexSections()
{
    FSectionIndex.clear();
    for (qsizetype i = 0; i < qsizetype(FSections.size()); ++i) {
        if (FSections[size_t(i)].hasHeader)
            FSectionIndex.try_emplace(FSections[size_t(i)].name, i);
    }
}

// The pointer lasts only until FSections next grows or shrinks.
const ProfileFile::Section* ProfileFile::findSection(QStringView section) const
{
    const auto it = FSectionIndex.find(trimBlanks(section));
    return it == FSectionIndex.end() ? nullptr : &FSections[size_t(it->second)];
}

const ProfileFile::Line* ProfileFile::findLine(QStringView section, QStringView key) const
{
    const Section* found = findSection(section);
    if (!found)
        return nullptr;
    const NameIndex<QStringView>& index = keyIndexOf(*found);
    const auto it = index.find(trimBlanks(key));
    return it == index.end() ? nullptr : &found->lines[size_t(it->second)];
}

// The first section of that name, or a new one at the end of the file. The reference is void once
// FSections grows.
ProfileFile::Section& ProfileFile::sectionForWriting(QStringView section)
{
    const QStringView name = trimBlanks(section);
    const auto it = FSectionIndex.find(name);
    if (it != FSectionIndex.end())
        return FSections[size_t(it->second)];
    Section created;
    created.name = name.toString();
    created.hasHeader = true;
    created.indexed = true;  // empty, and so is its index
    // Entered before the push, while size() is still the position the section will get and
    // created.name has not been moved away.
    FSectionIndex.try_emplace(created.name, qsizetype(FSections.size()));
    FSections.push_back(std::move(created));
    return FSections.back();
}

bool ProfileFile::sectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool ProfileFile::valueExists(const QString& section, const QString& key) const
{
    return findLine(section, key) != nullptr;
}

// In file order, and a repeated key is listed each time, though readValue reaches only its first
// line.
QStringList ProfileFile::keys(const QString& section) const
{
    QStringList result;
    if (const Section* found = findSection(section)) {
        for (const Line& line : found->lines) {
            if (!line.key.isEmpty())
                result.append(line.key.toString());
        }
    }
    return result;
}

// The views point into texts this object holds, so they must not outlive it.
std::vector<ProfileFile::KeyValueView> ProfileFile::values(const QString& section, Cut cut) const
{
    std::vector<KeyValueView> result;
    if (const Section* found = findSection(section)) {
        result.reserve(found->lines.size());
        for (const Line& line : found->lines) {
            if (!line.key.isEmpty())
                result.emplace_back(line.key, cut == Cut::None ? line.value : cutValue(line.value));
        }
    }
    return result;
}

QStringView ProfileFile::cutValue(QStringView value)
{
    return cutToUtf8Bytes(value, kMaxValueBytes);
}

// An empty value counts as found. When the key is missing, value is left as it was.
bool ProfileFile::readValue(const QString& section, const QString& key, QString& value) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return false;
    value = cutToUtf8Bytes(line->value, kMaxValueBytes).toString();
    return true;
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    QString value;
    return readValue(section, key, value) ? value : defaultValue;
}

// Takes an optional sign, then decimal digits, or hexadecimal ones after "0x" or "$": "-$10" gives
// -16. On failure value is not touched.
bool ProfileFile::parseInteger(QStringView text, int& value)
{
    const QStringView t = trimBlanks(text);
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == u'-' || t.at(i) == u'+')) {
        negative = t.at(i) == u'-';
        ++i;
    }
    int base = 10;
    if (t.sliced(i).startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        i += 2;
    } else if (i < t.size() && t.at(i) == u'$') {
        base = 16;
        i += 1;
    }
    // A sign or a prefix with no digit behind it is no number.
    if (i >= t.size())
        return false;
    // The negative side reaches one further: 2147483648 is allowed after '-', 2147483647
    // otherwise. So "0xFFFFFFFF" fails and does not wrap to -1.
    const qint64 limit = negative ? qint64(1) << 31 : (qint64(1) << 31) - 1;
    qint64 magnitude = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        // Tested after each digit, so magnitude stays near 2^31 and the next multiplication cannot
        // overflow 64 bits, however long the text.
        if (magnitude > limit)
            return false;
    }
    value = int(negative ? -magnitude : magnitude);
    return true;
}

// The default stands in for a missing key, a text that is no number and one out of range alike.
int ProfileFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    QString text;
    int value = 0;
    return readValue(section, key, text) && parseInteger(text, value) ? value : defaultValue;
}

// Changes the first line with that key in place, or adds one at the end of the section. The other
// lines keep their bytes.
void ProfileFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section& target = sectionForWriting(section);
    // Brings the index up to date before target.keyIndex is used directly below.
    keyIndexOf(target);
    // Trimmed as parseLine trims a key, so the entry is found under the same name after a save and
    // a new read.
    const QString name = oneLine(trimmedName(key));
    const auto it = target.keyIndex.find(QStringView(name));
    if (it != target.keyIndex.end()) {
        Line& line = target.lines[size_t(it->second)];
        line.value = own(oneLine(value));
        line.asRead = QByteArrayView();  // ours now: written our way
        return;
    }
    // The key is stored through own because the line and the index keep a view of it, and name
    // ends with this call.
    const Line line{own(name), own(oneLine(value)), QByteArrayView()};
    target.keyIndex.try_emplace(line.key, qsizetype(target.lines.size()));
    target.lines.push_back(line);
}

void ProfileFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

// Replaces all lines of the section, comments included, at the place of its first header, and
// creates the section when there is none.
void ProfileFile::writeSection(const QString& section, std::vector<KeyValue> entries)
{
    const QStringView name = trimBlanks(section);
    Section& target = sectionForWriting(name);
    target.headerAsRead = QByteArrayView();  // the whole section is ours now
    target.lines.clear();
    target.lines.reserve(entries.size());
    for (KeyValue& entry : entries) {
        entry.first = oneLine(trimmedName(entry.first));
        entry.second = oneLine(entry.second);
        target.lines.push_back(Line{entry.first, entry.second, QByteArrayView()});
    }
    // The lines view these texts: keep them, without copying each one.
    FOwnedSections.push_back(std::move(entries));
    // The index still holds keys and positions of the lines just cleared; the next lookup builds
    // it again.
    target.keyIndex.clear();
    target.indexed = false;

    // Later sections of the same name would bring the old entries back into the saved file, so
    // they are removed.
    const size_t first = size_t(FSectionIndex.find(name)->second);
    const size_t before = FSections.size();
    // Runs from the end, so an erase does not move the sections still to be looked at, and stops
    // before the one just written.
    for (size_t i = FSections.size(); i-- > first + 1;) {
        if (FSections[i].hasHeader && NameEqual()(FSections[i].name, name))
            FSections.erase(FSections.begin() + qsizetype(i));
    }
    if (FSections.size() != before)
        reindexSections();
}

void ProfileFile::clearSection(const QString& section)
{
    // Without this test writeSection would create an empty section where there was none.
    if (sectionExists(section))
        writeSection(section, {});
}

void ProfileFile::deleteKey(const QString& section, const QString& key)
{
    const auto it = FSectionIndex.find(trimBlanks(section));
    if (it == FSectionIndex.end())
        return;
    Section& target = FSections[size_t(it->second)];
    const QStringView name = trimBlanks(key);
    // Removes repeats of the key as well; otherwise the next one would come to light as its value.
    // Only the first section of that name is searched.
    std::erase_if(target.lines, [&](const Line& line) { return !line.key.isEmpty() && NameEqual()(line.key, name); });
    target.keyIndex.clear();
    target.indexed = false;
}

// Adds up an upper bound for the size, then writes all sections in order into one buffer. Lines as
// read are copied, so CP932 lines may stand beside new UTF-8 ones, a mixture load can decode line
// by line.
QByteArray ProfileFile::serialize() const
{
    qsizetype length = 0;
    qsizetype asReadLength = 0;
    for (const Section& section : FSections) {
        // Two brackets, a line end and perhaps a line end owed to the line before: four beyond the
        // name. An entry likewise needs three, for '=' and the two line ends.
        length += section.name.size() + 4;
        asReadLength += section.headerAsRead.size();
        for (const Line& line : section.lines) {
            if (line.asRead.isEmpty())
                length += line.key.size() + line.value.size() + 3;
            else
                asReadLength += line.asRead.size();
        }
    }
    // Encoded straight into one buffer: a large list is not held a third
    // time as one long string.
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // requiredSpace allows for the worst case of that many UTF-16 units. The writes below do not
    // check the room, so new output needs its share in the sums above.
    QByteArray bytes(utf8.requiredSpace(length) + asReadLength, Qt::Uninitialized);
    char* end = bytes.data();
    // A last line read without a line end gets one once more follows it.
    bool open = false;
    const auto put = [&](QStringView text) {
        if (open)
            end = utf8.appendToBuffer(end, u"\n");
        open = false;
        end = utf8.appendToBuffer(end, text);
    };
    const auto putAsRead = [&](QByteArrayView line) {
        if (open)
            end = utf8.appendToBuffer(end, u"\n");
        std::memcpy(end, line.data(), size_t(line.size()));
        end += line.size();
        // Remembers a missing line end instead of adding it at once, so a file without a final one
        // is not given one needlessly.
        open = !line.endsWith('\n') && !line.endsWith('\r');
    };
    for (const Section& section : FSections) {
        if (section.hasHeader && !section.headerAsRead.isEmpty()) {
            putAsRead(section.headerAsRead);
        } else if (section.hasHeader) {
            put(u"[");
            put(section.name);
            put(u"]\n");
        }
        for (const Line& line : section.lines) {
            if (!line.asRead.isEmpty()) {
                putAsRead(line.asRead);
                continue;
            }
            // A line without a key is written as its value alone.
            if (!line.key.isEmpty()) {
                put(line.key);
                put(u"=");
            }
            put(line.value);
            put(u"\n");
        }
    }
    // Cuts off the unused part of the estimate, which was never initialised.
    bytes.truncate(end - bytes.data());
    // A reader takes a leading U+FEFF for the encoding's mark and drops it:
    // a text that begins with that character gets a mark before it, as does
    // a file that had one.
    if (FHadMark || bytes.startsWith("\xEF\xBB\xBF"))
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

bool ProfileFile::save() const
{
    // An exception, such as one for lack of memory while serializing, becomes the same false as a
    // failed write. The object is unchanged, so save can be tried again.
    try {
        return ReplaceFile(FFileName, serialize());
    } catch (...) {
        return false;
    }
}
