// The profile-file reader (settings and PLS files) on any bytes: reading
// never fails hard, and a file read and saved unchanged keeps its meaning:
// the saved file reads back to the same sections, keys and values, and
// saving that again gives the same bytes.

#include <cstdlib>

#include <QFile>
#include <QString>

#include "Check.h"
#include "ScratchFolder.h"
#include "base/ProfileFile.h"
#include "base/TextFile.h"

namespace {

// Section names as the reader finds them: lines that start with '['.
QStringList sectionNames(const QString& text)
{
    QStringList names;
    for (QStringView line : SplitLineViews(text)) {
        const QStringView t = line.trimmed();
        if (!t.startsWith(u'['))
            continue;
        const qsizetype close = t.indexOf(u']');
        names.append((close < 0 ? t.sliced(1) : t.sliced(1, close - 1)).toString());
    }
    return names;
}

QByteArray bytesOf(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scratch = fuzzing::ScratchFolder::instance();
    const std::string first = scratch.write("first.ini", data, size);
    const std::string second = scratch.file("second.ini");
    const std::string third = scratch.file("third.ini");
    std::remove(second.c_str());
    std::remove(third.c_str());

    const ProfileFile read(QString::fromStdString(first));
    QString text;
    ReadTextFile(QString::fromStdString(first), text);
    QStringList sections = sectionNames(text);
    sections.prepend(QString());
    for (const QString& section : sections) {
        read.sectionExists(section);
        for (const auto& [key, value] : read.values(section)) {
            QString got;
            FUZZ_CHECK(read.readValue(section, key.toString(), got));
            read.readInteger(section, key.toString(), 0);
        }
    }

    // Save a copy unchanged under another name and read it back.
    if (read.loadStatus() != TextFileStatus::Read)
        return 0;
    QFile::copy(QString::fromStdString(first), QString::fromStdString(second));
    FUZZ_CHECK(ProfileFile(QString::fromStdString(second)).save());
    const ProfileFile again(QString::fromStdString(second));
    FUZZ_CHECK(again.loadStatus() == TextFileStatus::Read);
    for (const QString& section : sections) {
        FUZZ_CHECK(read.sectionExists(section) == again.sectionExists(section));
        const auto before = read.values(section);
        const auto after = again.values(section);
        FUZZ_CHECK(before.size() == after.size());
        for (size_t i = 0; i < before.size(); ++i)
            FUZZ_CHECK(before[i] == after[i]);
    }
    QFile::copy(QString::fromStdString(second), QString::fromStdString(third));
    FUZZ_CHECK(ProfileFile(QString::fromStdString(third)).save());
    FUZZ_CHECK(bytesOf(second) == bytesOf(third));
    return 0;
}
