#pragma once
// A small INI profile file: [section] lines and key=value lines. Section and
// key names match without regard to case; the first of several equal names
// wins. Lines that are neither (comments, blank lines, stray text) are kept as
// they stand. The file is read once, when the object is made, and written
// whole by save().
//
// Encoding: a file that is valid UTF-8 is read as UTF-8. In any other file
// each line that is valid UTF-8 is read as UTF-8 and every other line as
// CP932 (files made on a Japanese desktop). Every line read, unless changed,
// is written back as the very bytes it was read from, its line end included,
// so lines of other programs survive a save whatever their encoding, blanks
// and line ends. What this class writes is UTF-8 with LF line ends.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <unordered_map>
#include <utility>
#include <vector>

#include "TextFile.h"

class ProfileFile {
public:
    // A value read is at most this many UTF-8 bytes, cut at a character
    // boundary, as a reader with a 2048-byte buffer would give it.
    static constexpr int kMaxValueBytes = 2047;

    using KeyValue = std::pair<QString, QString>;
    // Views into the profile: valid while it lives and is not written to.
    using KeyValueView = std::pair<QStringView, QStringView>;

    // Reads fileName when it exists. A file that cannot be read, is larger
    // than kMaxTextFileBytes or is no text at all reads as an empty profile;
    // loadStatus() says which. The lines of sectionToReplace are not kept,
    // for a caller about to give that section new contents with writeSection;
    // its place in the file stays.
    explicit ProfileFile(const QString& fileName, const QString& sectionToReplace = QString());
    // A profile of bytes already in memory (a playlist downloaded), read as
    // a file of those bytes would be; it has no file name to save to.
    static ProfileFile fromBytes(const QByteArray& bytes);

    const QString& fileName() const { return FFileName; }
    TextFileStatus loadStatus() const { return FLoadStatus; }

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Key names of a section in file order, as written in the file.
    QStringList keys(const QString& section) const;
    enum class Cut { AtMaxValueBytes, None };
    // Every key of a section with its value (cut as readString cuts it, or
    // whole), in file order and repeated keys included: for readers that walk
    // a whole section instead of asking for each key.
    std::vector<KeyValueView> values(const QString& section, Cut cut = Cut::AtMaxValueBytes) const;
    // The value as readString would give it: at most kMaxValueBytes bytes.
    static QStringView cutValue(QStringView value);

    // The default for a missing key; the empty text for a key present with an
    // empty value. Blanks around a value are not part of it.
    QString readString(const QString& section, const QString& key, const QString& defaultValue = QString()) const;
    // The value, cut as readString cuts it, or false for a missing key.
    bool readValue(const QString& section, const QString& key, QString& value) const;
    // A decimal number, or a hexadecimal one after "0x" or "$", with an
    // optional sign; the default for a missing key and for any value that is
    // not such a number within the range of int.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    // Replaces the value of an existing key, or appends the key to its section,
    // or appends the section to the file. Line breaks in a value become blanks,
    // since a value cannot span lines.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    // Gives a section exactly these keys and values, in this order, in place
    // of all it held; later sections of the same name are removed, so nothing
    // stale of it survives. A new section is appended to the file.
    void writeSection(const QString& section, std::vector<KeyValue> entries);

    // Empties a section as writeSection with no entries does.
    void clearSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    // Writes the complete file to a temporary file in the same folder, flushes
    // it to disk and renames it over the old one: on failure the old file is
    // untouched and no temporary is left. Lines read are written back as
    // they were read, written ones with LF line ends. A save
    // also removes the temporaries that killed saves of the same file left.
    bool save() const;

    // Parses "0x1F", "$1F", "-12"; false for anything else.
    static bool parseInteger(QStringView text, int& value);

private:
    struct InMemory {};
    ProfileFile(InMemory, const QByteArray& bytes);

    // Section and key names hash and compare without regard to case, and
    // are looked up by view, without a folded copy for every lookup. (Not
    // noexcept: so the table keeps each hash and compares fewer names.)
    struct NameHash {
        using is_transparent = void;
        size_t operator()(QStringView name) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const noexcept;
    };
    // name -> index of its first occurrence
    template <typename Name>
    using NameIndex = std::unordered_map<Name, qsizetype, NameHash, NameEqual>;

    // Views into FText or into a string of FOwned, so a large file is held
    // once and not as a string per line.
    struct Line {
        QStringView key;    // empty for a line kept as it stands
        QStringView value;  // the value, or the whole kept line
        // The bytes the line was read from, its line end included (a view
        // into FBytes), written back while it is unchanged; empty for a
        // line written since.
        QByteArrayView asRead;
    };
    struct Section {
        QString name;  // empty for the lines before the first section
        bool hasHeader = false;
        QByteArrayView headerAsRead;  // as Line::asRead, for the [section] line
        std::vector<Line> lines;
        // Built on the first lookup: a section that is only walked or
        // replaced never needs one.
        mutable NameIndex<QStringView> keyIndex;
        mutable bool indexed = false;
    };

    void load(const QByteArray& bytes, QStringView skipped);
    // asRead holds Line::asRead of each line.
    void parse(const std::vector<QStringView>& lines, const std::vector<QByteArrayView>& asRead, QStringView skipped);
    // Returns whether the lines that follow are to be kept.
    bool parseLine(QStringView raw, QByteArrayView asRead, QStringView skipped, bool keep);
    static const NameIndex<QStringView>& keyIndexOf(const Section& section);
    // Keeps a written text alive for as long as the profile and views it.
    QStringView own(const QString& text);
    void reindexSections();
    const Section* findSection(QStringView section) const;
    const Line* findLine(QStringView section, QStringView key) const;
    Section& sectionForWriting(QStringView section);
    QByteArray serialize() const;

    QString FFileName;
    TextFileStatus FLoadStatus = TextFileStatus::Missing;
    QByteArray FBytes;                                  // the file as read
    bool FHadMark = false;                              // it began with a UTF-8 mark
    QString FText;                                      // its text
    std::vector<QString> FOwned;                        // texts written since; their data never moves
    std::vector<std::vector<KeyValue>> FOwnedSections;  // likewise, from writeSection
    std::vector<Section> FSections;
    NameIndex<QString> FSectionIndex;
};
