#pragma once
// TFindFile walks a base folder, alone or with all its subfolders breadth
// first, through two listing loops of its own: one for the entries matching
// FileMask, one for the subfolders matching DirMask. Each entry passes the
// tests chosen in Conditions and is reported to OnFind with the folder it
// lies in. Every entry either loop receives first runs the application's
// pending events, so a window stays responsive while a search runs on the
// GUI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <set>
#include <stdexcept>
#include <utility>

#include <QObject>
#include <QString>
#include <QStringList>

#include "search/FindFirstLoop.h"

class EFindFileCancel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TFindFileCondition : uint8_t {
    fcLastWriteTime,
    fcCreationTime,
    fcLastAccessTime,
    fcSize,
    fcReadOnly,
    fcHidden,
    fcSystem,
    fcDirectory,
    fcArchive,
};

// A set of conditions, bit n for ordinal n.
class TFindFileConditions {
public:
    constexpr TFindFileConditions() = default;
    constexpr TFindFileConditions(std::initializer_list<TFindFileCondition> conditions)
    {
        for (const TFindFileCondition c : conditions)
            include(c);
    }
    constexpr bool contains(TFindFileCondition c) const { return (FBits >> unsigned(c) & 1u) != 0; }
    constexpr void include(TFindFileCondition c) { FBits = uint16_t(FBits | 1u << unsigned(c)); }
    constexpr void exclude(TFindFileCondition c) { FBits = uint16_t(FBits & ~(1u << unsigned(c))); }
    constexpr bool empty() const { return FBits == 0; }
    constexpr uint16_t bits() const { return FBits; }

private:
    uint16_t FBits = 0;
};

class TFindFile;
using TFindFileOnFind =
    std::function<void(TFindFile& sender, const TFindData& data, const QString& currentDir, bool& cancel)>;

class TFindFile : public QObject {
public:
    static constexpr uint32_t kErrorCancelled = TFindFirstLoop::kErrorCancelled;

    explicit TFindFile(QObject* owner = nullptr);
    ~TFindFile() override;

    // Date-time bounds as DOS date-times in local time, index 0..5: from and
    // to last-write, creation, last-access time. Writing 0 means the widest
    // bound (1980-01-01 00:00:00 for a From, 2099-12-31 23:59:58 for a To);
    // a value with a field out of range is not stored. An index outside 0..5
    // reads 0 and is not written.
    int32_t GetDateTime(int index) const;
    void SetDateTime(int index, int32_t value);
    int32_t FromLastWriteTime() const { return GetDateTime(0); }
    int32_t ToLastWriteTime() const { return GetDateTime(1); }
    int32_t FromCreationTime() const { return GetDateTime(2); }
    int32_t ToCreationTime() const { return GetDateTime(3); }
    int32_t FromLastAccessTime() const { return GetDateTime(4); }
    int32_t ToLastAccessTime() const { return GetDateTime(5); }
    void SetFromLastWriteTime(int32_t value) { SetDateTime(0, value); }
    void SetToLastWriteTime(int32_t value) { SetDateTime(1, value); }
    void SetFromCreationTime(int32_t value) { SetDateTime(2, value); }
    void SetToCreationTime(int32_t value) { SetDateTime(3, value); }
    void SetFromLastAccessTime(int32_t value) { SetDateTime(4, value); }
    void SetToLastAccessTime(int32_t value) { SetDateTime(5, value); }

    // The size test compares the low 32 bits of the size.
    int32_t MinSize = 0;
    int32_t MaxSize = 2147483647;
    bool AttrReadOnly = false;
    bool AttrArchive = false;
    bool AttrDirectory = false;
    bool AttrHidden = false;
    bool AttrSystem = false;
    TFindFileConditions Conditions;

    // The folder the walk starts in, kept without a final '/'. A value under
    // two bytes is ignored, except "/": the root, kept as the empty text so
    // that folder + '/' + name is a proper path.
    const QString& BaseDir() const { return FBaseDir; }
    void SetBaseDir(const QString& value);

    bool SearchSubDir() const { return FSearchSubDir; }
    void SetSearchSubDir(bool value);

    QString FileMask = QStringLiteral("*.*");
    QString DirMask = QStringLiteral("*.*");

    TFindFileOnFind OnFind;
    // Set it, from OnFind say, to end the search at the next entry.
    bool CancelRequested = false;
    bool ExceptionOnCancel = false;

    // The folder being listed, without a final '/'.
    const QString& CurrentDir() const { return FCurrentDir; }
    // Every folder queued by the last subfolder walk, in the order visited.
    const QStringList& FolderQueue() const { return FFolderQueue; }

    // Applies SearchSubDir again once settings have been read in.
    void Loaded();

    // 0 when done, 1223 when cancelled, else the error a listing ended with.
    virtual uint32_t Run();

    // The folder every new finder starts in: the system's own.
    static QString SystemFolder();

protected:
    virtual void DoFileFound(TFindFirstLoop& sender, const TFindData& data, bool& cancel);
    virtual void DoDirFound(TFindFirstLoop& sender, const TFindData& data, bool& cancel);

private:
    using Test = bool (TFindFile::*)(const TFindData&) const;
    using Walk = uint32_t (TFindFile::*)();

    bool testLastWrite(const TFindData& data) const;
    bool testCreation(const TFindData& data) const;
    bool testLastAccess(const TFindData& data) const;
    bool testSize(const TFindData& data) const;
    bool testAttributes(const TFindData& data) const;
    bool inRange(uint64_t time, int fromIndex) const;
    uint32_t flatWalk();
    uint32_t subDirWalk();
    // Runs pending events; true when the search is to stop here.
    bool pumpAndCheckCancel(bool& cancel);

    TFindFirstLoop* FFileLoop;
    TFindFirstLoop* FDirLoop;
    std::array<uint64_t, 6> FTimes{};
    uint32_t FMustSet = 0;
    uint32_t FMustClear = 0;
    std::array<Test, 10> FTests{};
    int FTestCount = 0;
    bool FSearchSubDir = false;
    QString FBaseDir;
    QString FCurrentDir;
    QStringList FFolderQueue;
    // Folders already queued, by identity: a folder reached again through a
    // link is reported but not entered twice.
    std::set<std::pair<uint64_t, uint64_t>> FVisited;
    Walk FWalk = &TFindFile::flatWalk;
};
