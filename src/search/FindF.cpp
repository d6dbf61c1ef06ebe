/*
 * Runs a filtered search over one folder or a tree. Run turns Conditions into a list of tests and
 * two attribute masks, then starts the walk that SetSearchSubDir chose. Entries come back from the
 * listing loops through DoFileFound, which filters and reports them, and DoDirFound, which queues
 * subfolders. Both share FCurrentDir, which the walk must set before each listing. A nonzero
 * result from a listing ends the walk and becomes the result of Run.
 */
#include "search/FindF.h"

#include <sys/stat.h>

#include <ctime>

#include <QCoreApplication>

#include "base/FileNameCodec.h"
#include "search/FileTimes.h"

namespace {

constexpr int32_t kWidestFrom = 0x00210000;          // 1980-01-01 00:00:00
constexpr int32_t kWidestTo = int32_t(0xEF9FBF7Du);  // 2099-12-31 23:59:58

bool isDotName(const QString& name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

}  // namespace

TFindFile::TFindFile(QObject* owner)
    : QObject(owner), FFileLoop(new TFindFirstLoop(this)), FDirLoop(new TFindFirstLoop(this))
{
    // The callbacks go through the virtual methods, so a derived class that overrides them
    // receives the entries.
    FFileLoop->OnFind = [this](TFindFirstLoop& sender, const TFindData& data, bool& cancel) {
        DoFileFound(sender, data, cancel);
    };
    FDirLoop->OnFind = [this](TFindFirstLoop& sender, const TFindData& data, bool& cancel) {
        DoDirFound(sender, data, cancel);
    };
    FDirLoop->FolderDetailsOnly = true;  // it reads the directory bit alone
    const time_t now = time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    const int32_t from = DosDateTimeOfDay(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    // On the last day of a month this passes day 32 or the like, which rolls over. By default all
    // three ranges thus run from midnight today to midnight tomorrow.
    const int32_t to = DosDateTimeOfDay(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday + 1);
    for (int i = 0; i < 6; i += 2) {
        SetDateTime(i, from);
        SetDateTime(i + 1, to);
    }
    SetSearchSubDir(false);
    FBaseDir = SystemFolder();
}

TFindFile::~TFindFile() = default;

QString TFindFile::SystemFolder()
{
    return QStringLiteral("/usr");
}

// The bounds are held as file times and converted on each read, in the time zone then in force.
int32_t TFindFile::GetDateTime(int index) const
{
    if (index < 0 || index > 5)
        return 0;
    return DosDateTimeFromFileTime(FTimes[size_t(index)]);
}

void TFindFile::SetDateTime(int index, int32_t value)
{
    if (index < 0 || index > 5)
        return;
    // Even indexes are From bounds and odd ones To, so 0 opens the range on the side the index
    // stands for.
    if (value == 0)
        value = index % 2 == 0 ? kWidestFrom : kWidestTo;
    // A value that can't be converted leaves the earlier bound in place, without any sign to the
    // caller.
    if (const auto time = FileTimeFromDosDateTime(value))
        FTimes[size_t(index)] = *time;
}

void TFindFile::SetBaseDir(const QString& value)
{
    if (value == QLatin1String("/")) {
        FBaseDir.clear();
        return;
    }
    // The length is counted in encoded bytes, not characters. An empty value is ignored here too,
    // so only "/" selects the root.
    if (EncodeFileName(value).size() < 2)
        return;
    // Text is Unicode here: no byte of a character can pass for the '/'.
    FBaseDir = value.endsWith(QLatin1Char('/')) ? value.chopped(1) : value;
}

// The flag and the walk pointer must change together, since Run looks at the pointer alone.
void TFindFile::SetSearchSubDir(bool value)
{
    FSearchSubDir = value;
    FWalk = value ? &TFindFile::subDirWalk : &TFindFile::flatWalk;
}

void TFindFile::Loaded()
{
    SetSearchSubDir(FSearchSubDir);
}

uint32_t TFindFile::Run()
{
    // With nobody to report to, the search is skipped and counts as done.
    if (!OnFind)
        return 0;
    using C = TFindFileCondition;
    // The list is rebuilt on every run, so changes to Conditions take effect at the next Run. At
    // most five tests are entered: three times, size and one for all attributes.
    FTestCount = 0;
    if (Conditions.contains(C::fcLastWriteTime))
        FTests[size_t(FTestCount++)] = &TFindFile::testLastWrite;
    if (Conditions.contains(C::fcCreationTime))
        FTests[size_t(FTestCount++)] = &TFindFile::testCreation;
    if (Conditions.contains(C::fcLastAccessTime))
        FTests[size_t(FTestCount++)] = &TFindFile::testLastAccess;
    if (Conditions.contains(C::fcSize))
        FTests[size_t(FTestCount++)] = &TFindFile::testSize;

    FMustSet = 0;
    FMustClear = 0;
    bool attributeTest = false;
    // An Attr flag counts only when its condition is in the set. With fcHidden chosen, AttrHidden
    // true demands the hidden bit and false demands its absence; without fcHidden the bit is not
    // looked at.
    const auto attribute = [&](C condition, bool wanted, uint32_t bit) {
        if (!Conditions.contains(condition))
            return;
        attributeTest = true;
        (wanted ? FMustSet : FMustClear) |= bit;
    };
    attribute(C::fcArchive, AttrArchive, TFindData::kArchive);
    attribute(C::fcDirectory, AttrDirectory, TFindData::kDirectory);
    attribute(C::fcHidden, AttrHidden, TFindData::kHidden);
    attribute(C::fcReadOnly, AttrReadOnly, TFindData::kReadOnly);
    attribute(C::fcSystem, AttrSystem, TFindData::kSystem);
    if (attributeTest)
        FTests[size_t(FTestCount++)] = &TFindFile::testAttributes;

    // Cleared before the walk, so a request left from an earlier run doesn't end this one; one
    // made before Run is lost as well.
    CancelRequested = false;
    const uint32_t result = (this->*FWalk)();
    if (result == kErrorCancelled && ExceptionOnCancel)
        throw EFindFileCancel("TFindFile.Run Cancelled");
    return result;
}

uint32_t TFindFile::flatWalk()
{
    FCurrentDir = FBaseDir;
    FFileLoop->SetPath(FCurrentDir + QLatin1Char('/') + FileMask);
    return FFileLoop->Run();
}

uint32_t TFindFile::subDirWalk()
{
    FFolderQueue.clear();
    FVisited.clear();
    FFolderQueue << FBaseDir;
    struct stat base {};
    // The base folder is marked as visited at the start, so a link below it that leads back is not
    // queued. Should stat fail, the walk goes on without that mark.
    if (::stat(EncodeFileName(FBaseDir.isEmpty() ? QStringLiteral("/") : FBaseDir).constData(), &base) == 0)
        FVisited.insert({uint64_t(base.st_dev), uint64_t(base.st_ino)});
    // The queue grows while it is walked.
    for (qsizetype i = 0; i < FFolderQueue.size(); ++i) {
        // Reached by index and copied, because DoDirFound appends to the queue during the listing.
        // Appending at the end makes the walk breadth first: from /a with b and c, both are listed
        // before /a/b/d.
        FCurrentDir = FFolderQueue[i];
        FFileLoop->SetPath(FCurrentDir + QLatin1Char('/') + FileMask);
        if (const uint32_t result = FFileLoop->Run())
            return result;
        // A second listing, because folders are chosen by DirMask: one that doesn't match FileMask
        // is still entered, and one that doesn't match DirMask is not.
        FDirLoop->SetPath(FCurrentDir + QLatin1Char('/') + DirMask);
        if (const uint32_t result = FDirLoop->Run())
            return result;
    }
    return 0;
}

// The flag is read after the events have run, so a cancel button pressed meanwhile takes effect at
// this very entry. Handlers run from here may also change the finder in the middle of a search.
// Without an application object only the flag is read.
bool TFindFile::pumpAndCheckCancel(bool& cancel)
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    if (!CancelRequested)
        return false;
    cancel = true;
    return true;
}

void TFindFile::DoFileFound(TFindFirstLoop&, const TFindData& data, bool& cancel)
{
    if (pumpAndCheckCancel(cancel))
        return;
    if (isDotName(data.cFileName))
        return;
    // An entry must pass every test, and the first failure drops it. With no conditions chosen,
    // everything but the dot names is reported.
    for (int i = 0; i < FTestCount; ++i) {
        if (!(this->*FTests[size_t(i)])(data))
            return;
    }
    if (OnFind) {
        const TFindFileOnFind handler = OnFind;  // OnFind may be reassigned inside
        handler(*this, data, FCurrentDir, cancel);
    }
}

void TFindFile::DoDirFound(TFindFirstLoop&, const TFindData& data, bool& cancel)
{
    if (pumpAndCheckCancel(cancel))
        return;
    if ((data.dwFileAttributes & TFindData::kDirectory) == 0 || isDotName(data.cFileName))
        return;
    // The insertion is itself the test: second is false when the folder was seen before. A folder
    // of unknown identity (inode 0) is queued unchecked, since otherwise all such folders would
    // count as one.
    if (data.inode != 0 && !FVisited.insert({data.device, data.inode}).second)
        return;
    FFolderQueue << FCurrentDir + QLatin1Char('/') + data.cFileName;
}

bool TFindFile::inRange(uint64_t time, int fromIndex) const
{
    // Both ends belong to the range; a From later than its To lets nothing pass.
    return FTimes[size_t(fromIndex)] <= time && time <= FTimes[size_t(fromIndex + 1)];
}

bool TFindFile::testLastWrite(const TFindData& data) const
{
    return inRange(data.ftLastWriteTime, 0);
}

bool TFindFile::testCreation(const TFindData& data) const
{
    // A time of 0 means none is kept, so such an entry fails instead of counting as one from 1601.
    return data.ftCreationTime != 0 && inRange(data.ftCreationTime, 2);
}

bool TFindFile::testLastAccess(const TFindData& data) const
{
    return data.ftLastAccessTime != 0 && inRange(data.ftLastAccessTime, 4);
}

bool TFindFile::testSize(const TFindData& data) const
{
    // Compared in 64 bits, so a low part of 3000000000 stays positive and exceeds the default
    // MaxSize instead of turning negative.
    const int64_t size = data.nFileSizeLow;
    return int64_t(MinSize) <= size && size <= int64_t(MaxSize);
}

bool TFindFile::testAttributes(const TFindData& data) const
{
    // With directories wanted and hidden entries not, FMustSet is 0x10 and FMustClear 0x02:
    // attributes 0x11 pass, 0x12 fail.
    return (data.dwFileAttributes & FMustSet) == FMustSet && (data.dwFileAttributes & FMustClear) == 0;
}
