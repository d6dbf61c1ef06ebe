// The finder on real trees: breadth-first order, masks, cancelling, the
// base folder's rules, the date-time bounds, every condition, and trees with
// link cycles, unreadable folders and names that are not UTF-8.

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include "QtPrinters.h"
#include "SearchFixture.h"

namespace {

using C = TFindFileCondition;

// `walk` lists each entry as folder|name, with the folder relative to the base and "." for the
// base itself.
TEST_F(SearchTest, SubfolderWalkListsEachFolderBeforeItsSubfolders)
{
    file("a/x.mp3");
    file("b.mp3");
    file("a/c/y.mp3");
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(base());
    EXPECT_EQ(walk(finder), QStringList({".|a", ".|b.mp3", "a|c", "a|x.mp3", "a/c|y.mp3"}));
    // After a run the queue still holds every folder visited, in order of visit and starting with
    // the base.
    EXPECT_EQ(finder.FolderQueue(), QStringList({base(), qat("a"), qat("a/c")}));
}

TEST_F(SearchTest, FoldersAreVisitedLevelByLevel)
{
    file("a/deep/d.mp3");
    file("b/e.mp3");
    file("a/f.mp3");
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(base());
    // Going depth first would put a/deep|d.mp3 before b|e.mp3. Here the folders found wait at the
    // end of the queue until their whole level is done.
    EXPECT_EQ(walk(finder), QStringList({".|a", ".|b", "a|deep", "a|f.mp3", "b|e.mp3", "a/deep|d.mp3"}));
}

TEST_F(SearchTest, EntriesComeInNameOrderWithoutRegardToCase)
{
    for (const char* name : {"b.mp3", "A.mp3", "C.mp3", "a1.mp3", "_z.mp3"})
        file(name);
    TFindFile finder;
    finder.SetBaseDir(base());
    // The place of "_z" at the end shows which case is folded to: '_' sorts after 'Z' but before
    // 'a', so comparing in lower case would move it to the front. "A.mp3" precedes "a1.mp3"
    // because '.' sorts before '1'.
    EXPECT_EQ(walk(finder), QStringList({".|A.mp3", ".|a1.mp3", ".|b.mp3", ".|C.mp3", ".|_z.mp3"}));
}

TEST_F(SearchTest, FlatWalkStaysInTheBaseFolder)
{
    file("top.mp3");
    file("sub/inner.mp3");
    TFindFile finder;
    finder.SetBaseDir(base());
    EXPECT_FALSE(finder.SearchSubDir());
    // The subfolder is still reported as an entry of the base; it is just not entered.
    EXPECT_EQ(walk(finder), QStringList({".|sub", ".|top.mp3"}));
    // Switching subfolders on and off again, followed by Loaded(), must leave the walk flat, and a
    // second walk with the same finder must give the same list.
    finder.SetSearchSubDir(true);
    finder.SetSearchSubDir(false);
    finder.Loaded();
    EXPECT_EQ(walk(finder), QStringList({".|sub", ".|top.mp3"}));
}

TEST_F(SearchTest, MasksPickEntriesAndFoldersInAnyLetterCase)
{
    file("a.mp3");
    file("B.Mp3");
    file("c.mp3.txt");
    file("sub/d.MP3");
    file("other/e.mp3");
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(base());
    // FileMask decides which entries are reported and DirMask which folders are entered,
    // independently: "sub" is not reported, since it fails *.MP3, yet its content is. The mask has
    // to cover the whole name, so c.mp3.txt is left out.
    finder.FileMask = QStringLiteral("*.MP3");
    finder.DirMask = QStringLiteral("S*");
    EXPECT_EQ(walk(finder), QStringList({".|a.mp3", ".|B.Mp3", "sub|d.MP3"}));
}

TEST_F(SearchTest, MissingBaseFolderReportsNothingAndSucceeds)
{
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(qat("missing"));
    // Starting from 99 makes sure that the 0 checked below was really written by the walk.
    uint32_t result = 99;
    EXPECT_TRUE(walk(finder, &result).isEmpty());
    EXPECT_EQ(result, 0u);
}

TEST_F(SearchTest, WithoutHandlerRunReturnsAtOnce)
{
    file("a.mp3");
    TFindFile finder;
    finder.SetBaseDir(base());
    EXPECT_EQ(finder.Run(), 0u);
    // Without a handler not even the base folder is queued.
    EXPECT_TRUE(finder.FolderQueue().isEmpty());
}

// Cancelling: by the handler's Cancel at the n-th entry, or by setting
// CancelRequested there, which lets the next entry end the search.
struct CancelCase {
    // The name is also used as the suffix of the test name, so it must be unique and made of
    // letters, digits and underscores.
    const char* name;
    int at;          // 1-based entry that cancels
    bool byRequest;  // CancelRequested instead of Cancel
    int reported;    // entries the handler saw
};

void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class FinderCancel : public SearchTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(FinderCancel, StopsTheWholeSearch)
{
    file("a.mp3");
    file("b.mp3");
    file("c.mp3");
    file("sub/deep.mp3");
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(base());
    QStringList seen;
    finder.OnFind = [&](TFindFile& sender, const TFindData& data, const QString&, bool& cancel) {
        // The entry is recorded before the comparison, so the one that cancels is counted among
        // those reported.
        seen << data.cFileName;
        if (seen.size() == GetParam().at) {
            // The two ways differ only in how they are signalled. A request set during entry 2 is
            // noticed when the third entry comes up, before the handler is called for it, so
            // `reported` stays at 2.
            if (GetParam().byRequest)
                sender.CancelRequested = true;
            else
                cancel = true;
        }
    };
    EXPECT_EQ(finder.Run(), 1223u);
    EXPECT_EQ(seen.size(), GetParam().reported) << seen.join(QLatin1Char(' ')).toStdString();
    // Cancelling ends the whole search, not just the current folder, so nothing below "sub" may
    // appear.
    EXPECT_FALSE(seen.contains(QStringLiteral("deep.mp3")));
    // The folder loop of the cancelled folder never ran.
    EXPECT_EQ(finder.FolderQueue(), QStringList({base()}));
    // The next run starts afresh.
    finder.OnFind = [](TFindFile&, const TFindData&, const QString&, bool&) {};
    // Nothing in this test clears the flag, so Run itself has to reset a request left over from
    // the previous search. Otherwise this run would end as cancelled too.
    EXPECT_EQ(finder.Run(), 0u);
    EXPECT_FALSE(finder.CancelRequested);
}

INSTANTIATE_TEST_SUITE_P(Entries, FinderCancel,
                         ::testing::Values(CancelCase{"CancelAtFirst", 1, false, 1},
                                           CancelCase{"CancelLater", 3, false, 3},
                                           CancelCase{"RequestAtFirst", 1, true, 1},
                                           CancelCase{"RequestLater", 2, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchTest, CancelRaisesOnlyWhenAsked)
{
    file("a.mp3");
    TFindFile finder;
    finder.SetBaseDir(base());
    // With this set, a cancelled Run throws instead of returning 1223.
    finder.ExceptionOnCancel = true;
    finder.OnFind = [](TFindFile&, const TFindData&, const QString&, bool& cancel) { cancel = true; };
    try {
        finder.Run();
        // Reached only if Run returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE() << "no exception";
    } catch (const EFindFileCancel& e) {
        EXPECT_STREQ(e.what(), "TFindFile.Run Cancelled");
    }
}

TEST_F(SearchTest, EventsRunAtEveryEntryOfBothLoops)
{
    // Only the folder loop sees entries in the base folder: the first pump
    // comes from it, before the file in the subfolder is reported.
    file("sub/x");
    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(base());
    finder.FileMask = QStringLiteral("x");
    bool ran = false;
    // A queued call runs only when the event loop is pumped, and nothing but Run can do that here.
    // The flag therefore shows whether Run processed events.
    QMetaObject::invokeMethod(
        qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    bool ranBeforeEntry = false;
    // The value is copied at the moment the entry is reported; reading `ran` after Run would not
    // tell whether the event came first.
    finder.OnFind = [&](TFindFile&, const TFindData&, const QString&, bool&) { ranBeforeEntry = ran; };
    EXPECT_EQ(finder.Run(), 0u);
    EXPECT_TRUE(ranBeforeEntry);
}

TEST_F(SearchTest, CancelRequestedByAnEventEndsTheSearchAtTheNextEntry)
{
    file("a.mp3");
    file("b.mp3");
    file("c.mp3");
    TFindFile finder;
    finder.SetBaseDir(base());
    int seen = 0;
    finder.OnFind = [&](TFindFile& sender, const TFindData&, const QString&, bool&) {
        // The call is posted during the first entry and delivered while Run is still going, so the
        // reference to the finder is valid. The flag is then found set before b.mp3 is reported,
        // which leaves the count at 1.
        if (++seen == 1)  // as a Cancel button would, between two entries
            QMetaObject::invokeMethod(
                qApp, [&sender] { sender.CancelRequested = true; }, Qt::QueuedConnection);
    };
    EXPECT_EQ(finder.Run(), 1223u);
    EXPECT_EQ(seen, 1);
}

// BaseDir is kept without its final '/'; values under two bytes are ignored,
// the root excepted.
struct BaseDirCase {
    // Both strings are UTF-8, and the rule on length counts these bytes, not characters.
    const char* value;
    const char* stored;
};

void PrintTo(const BaseDirCase& c, std::ostream* os)
{
    *os << '"' << c.value << '"';
}

class BaseDirRule : public ::testing::TestWithParam<BaseDirCase> {};

TEST_P(BaseDirRule, StoresTheFolder)
{
    TFindFile finder;
    // This first value makes an ignored one visible: if the second call does nothing, "/before" is
    // read back.
    finder.SetBaseDir(QStringLiteral("/before"));
    finder.SetBaseDir(QString::fromUtf8(GetParam().value));
    EXPECT_EQ(finder.BaseDir(), QString::fromUtf8(GetParam().stored));
}

// One slash at most is removed, so "/music//" keeps one, and "/" becomes the empty string. "a" is
// a single byte and is ignored, while "表" is a single character of three bytes and is taken. In
// Shift-JIS both ソ and 表 end in the byte of a backslash; as UTF-8 they must be stored whole.
INSTANTIATE_TEST_SUITE_P(Values, BaseDirRule,
                         ::testing::Values(BaseDirCase{"/music/", "/music"}, BaseDirCase{"/music", "/music"},
                                           BaseDirCase{"", "/before"}, BaseDirCase{"a", "/before"},
                                           BaseDirCase{"ab", "ab"}, BaseDirCase{"/", ""},
                                           BaseDirCase{"/music//", "/music/"}, BaseDirCase{"/音楽/ソ", "/音楽/ソ"},
                                           BaseDirCase{"/音楽/表/", "/音楽/表"}, BaseDirCase{"表", "表"}));

TEST_F(SearchTest, NewFinderStartsInTheSystemFolder)
{
    TFindFile finder;
    EXPECT_EQ(finder.BaseDir(), TFindFile::SystemFolder());
    // The default mask also admits names without a dot: the condition tests below run with it and
    // still see "dir" and "pipe".
    EXPECT_EQ(finder.FileMask, QStringLiteral("*.*"));
    EXPECT_EQ(finder.DirMask, QStringLiteral("*.*"));
    EXPECT_EQ(finder.MinSize, 0);
    // This is the largest signed 32-bit value, so by default the upper size bound excludes no size
    // that fits that type.
    EXPECT_EQ(finder.MaxSize, 2147483647);
    EXPECT_TRUE(finder.Conditions.empty());
}

TEST_F(SearchTest, BaseFolderWithFinalSlashGivesFoldersWithoutIt)
{
    file("a.mp3");
    TFindFile finder;
    finder.SetBaseDir(base() + QLatin1Char('/'));
    QString current;
    finder.OnFind = [&](TFindFile&, const TFindData&, const QString& folder, bool&) { current = folder; };
    finder.Run();
    // Handlers join folder, '/' and name themselves, so a slash kept here would be doubled in
    // their paths.
    EXPECT_EQ(current, base());
}

TEST_F(SearchTest, RootIsListedWithAnEmptyFolderName)
{
    TFindFile finder;
    finder.SetBaseDir(QStringLiteral("/"));
    finder.FileMask = QStringLiteral("tmp");
    QStringList paths;
    finder.OnFind = [&](TFindFile&, const TFindData& data, const QString& folder, bool&) {
        // The folder arrives empty for the root, so the same joining gives "/tmp" and not "//tmp".
        paths << folder + QLatin1Char('/') + data.cFileName;
    };
    EXPECT_EQ(finder.Run(), 0u);
    EXPECT_EQ(paths, QStringList({"/tmp"}));
}

TEST(FinderDateTimes, ZeroMeansTheWidestBound)
{
    TFindFile finder;
    finder.SetFromCreationTime(0);
    finder.SetToCreationTime(0);
    // Read as a packed DOS date and time, with the date in the upper 16 bits, this is 1 January
    // 1980, midnight.
    EXPECT_EQ(finder.FromCreationTime(), 0x00210000);
    EXPECT_EQ(finder.ToCreationTime(), int32_t(0xEF9FBF7Du));
    // The same packing gives 31 December 2099, 23:59:58. Years from 2044 on set the top bit, so
    // the signed value is negative and smaller than the lower bound. Bounds must therefore not be
    // compared as plain signed numbers.
    EXPECT_EQ(finder.ToCreationTime(), -274743427);
    finder.SetFromLastWriteTime(0);
    finder.SetToLastAccessTime(0);
    EXPECT_EQ(finder.FromLastWriteTime(), 0x00210000);
    EXPECT_EQ(finder.ToLastAccessTime(), -274743427);
}

TEST(FinderDateTimes, ValuesReadBackAsWritten)
{
    TFindFile finder;
    // The seconds are even because the DOS format stores them in steps of two; an odd second could
    // not read back unchanged.
    const int32_t summer = dosDateTime(2010, 6, 15, 12, 34, 56);
    const int32_t winter = dosDateTime(1999, 12, 31, 23, 59, 58);
    for (int i = 0; i < 6; ++i) {
        // Even indexes are lower bounds and odd ones upper bounds, so the earlier date goes to the
        // even ones.
        finder.SetDateTime(i, i % 2 ? summer : winter);
        EXPECT_EQ(finder.GetDateTime(i), i % 2 ? summer : winter) << "index " << i;
    }
}

TEST(FinderDateTimes, OutOfRangeIndexReadsZeroAndInvalidValuesAreNotStored)
{
    TFindFile finder;
    EXPECT_EQ(finder.GetDateTime(-1), 0);
    EXPECT_EQ(finder.GetDateTime(6), 0);
    // Writing past the last index, 5, must have no effect.
    finder.SetDateTime(6, dosDateTime(2010, 1, 1));
    const int32_t before = finder.FromLastWriteTime();
    // These have a month 13, a 30 February and an hour 24. Each must be dropped whole, leaving the
    // old bound, and not be carried over into the next year, month or day.
    finder.SetFromLastWriteTime(dosDateTime(2010, 13, 1));
    finder.SetFromLastWriteTime(dosDateTime(2010, 2, 30));
    finder.SetFromLastWriteTime(dosDateTime(2010, 2, 1, 24));
    EXPECT_EQ(finder.FromLastWriteTime(), before);
}

TEST(FinderDateTimes, DefaultsSpanToday)
{
    const time_t now = time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    std::tm next = today;
    // On the last day of a month this gives a day that does not exist, such as 32; mktime then
    // carries it into the next month or year.
    next.tm_mday += 1;
    // -1 lets mktime work out daylight saving for the new date, which may differ from today's.
    next.tm_isdst = -1;
    mktime(&next);
    TFindFile finder;
    const int32_t from = dosDateTime(today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    const int32_t to = dosDateTime(next.tm_year + 1900, next.tm_mon + 1, next.tm_mday);
    // By default each pair runs from midnight today to midnight tomorrow.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(finder.GetDateTime(i), i % 2 ? to : from) << "index " << i;
}

// Every condition on one folder of varied entries.
class FinderConditions : public SearchTest {
protected:
    // The sizes and dates are spread so that a range can pick out a single file. Creation times
    // cannot be set and stay at the moment of the test, which the creation cases rely on.
    void SetUp() override
    {
        file("old.txt", 3);
        file("mid.txt", 1000);
        file("new.txt", 100000);
        file(".hidden", 3);
        file("ro.txt", 3);
        folder("dir");
        // A pipe is neither a regular file nor a folder, and the finder is expected to class it as
        // a system entry.
        ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0644), 0);
        // The target does not exist, so the link cannot be followed; it must still be listed, as
        // itself.
        link("nowhere", "broken");
        ASSERT_EQ(::chmod(at("ro.txt").c_str(), 0444), 0);
        times("old.txt", 2001, 2, 3, 10, 0, 0);
        times("mid.txt", 2010, 6, 15, 12, 0, 0);
        times("new.txt", 2020, 1, 1, 8, 0, 0);
        // The second round, with `true`, sets the access times, so that LastAccessRange has known
        // values to work on.
        times("old.txt", 2001, 2, 3, 10, 0, 0, true);
        times("mid.txt", 2010, 6, 15, 12, 0, 0, true);
        times("new.txt", 2020, 1, 1, 8, 0, 0, true);
    }

    // The handler left in the finder refers to the local list, so it has to be replaced before the
    // finder is run again elsewhere.
    QStringList names(TFindFile& finder)
    {
        finder.SetBaseDir(base());
        QStringList seen;
        finder.OnFind = [&](TFindFile&, const TFindData& data, const QString&, bool&) { seen << data.cFileName; };
        // Root may write to any file, which would hide the read-only state of ro.txt. The guard
        // drops that privilege until the function returns.
        const WithoutFileOverride asUser;
        finder.Run();
        return seen;
    }
};

struct ConditionCase {
    const char* name;
    // Applied to a fresh finder, so anything a case does not set keeps its default, such as the
    // date bounds of today.
    std::function<void(TFindFile&)> set;
    // In the order of the walk, since the lists are compared as they are and not sorted first.
    QStringList expected;
};

void PrintTo(const ConditionCase& c, std::ostream* os)
{
    *os << c.name;
}

class FinderCondition : public FinderConditions, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(FinderCondition, KeepsTheMatchingEntries)
{
    TFindFile finder;
    GetParam().set(finder);
    EXPECT_EQ(names(finder), GetParam().expected);
}

// Every entry made by SetUp, in name order. A case that expects this list shows that its condition
// drops nothing.
const QStringList kAll{".hidden", "broken", "dir", "mid.txt", "new.txt", "old.txt", "pipe", "ro.txt"};

INSTANTIATE_TEST_SUITE_P(
    Each, FinderCondition,
    ::testing::Values(ConditionCase{"None", [](TFindFile&) {}, kAll},
                      ConditionCase{"LastWriteRange",
                                    [](TFindFile& f) {
                                        f.Conditions = {C::fcLastWriteTime};
                                        f.SetFromLastWriteTime(dosDateTime(2005, 1, 1));
                                        f.SetToLastWriteTime(dosDateTime(2015, 1, 1));
                                    },
                                    {"mid.txt"}},
                      ConditionCase{"LastWriteBoundsInclusive",
                                    [](TFindFile& f) {
                                        // Both bounds equal the write time of mid.txt, so it is
                                        // kept only if each end of the range is included.
                                        f.Conditions = {C::fcLastWriteTime};
                                        f.SetFromLastWriteTime(dosDateTime(2010, 6, 15, 12));
                                        f.SetToLastWriteTime(dosDateTime(2010, 6, 15, 12));
                                    },
                                    {"mid.txt"}},
                      ConditionCase{"LastWriteWidest",
                                    [](TFindFile& f) {
                                        // The upper bound made from 0 is negative as a signed
                                        // number, so this range would be empty if the packed
                                        // values were compared directly.
                                        f.Conditions = {C::fcLastWriteTime};
                                        f.SetFromLastWriteTime(0);
                                        f.SetToLastWriteTime(0);
                                    },
                                    kAll},
                      ConditionCase{"LastAccessRange",
                                    [](TFindFile& f) {
                                        f.Conditions = {C::fcLastAccessTime};
                                        f.SetFromLastAccessTime(dosDateTime(2000, 1, 1));
                                        f.SetToLastAccessTime(dosDateTime(2011, 1, 1));
                                    },
                                    {"mid.txt", "old.txt"}},
                      ConditionCase{"CreationToday", [](TFindFile& f) { f.Conditions = {C::fcCreationTime}; }, kAll},
                      ConditionCase{"CreationLongAgo",
                                    [](TFindFile& f) {
                                        // The entries were all created just now, so an upper bound
                                        // in 2001 leaves none, even with old.txt written in that
                                        // year.
                                        f.Conditions = {C::fcCreationTime};
                                        f.SetFromCreationTime(0);
                                        f.SetToCreationTime(dosDateTime(2001, 1, 1));
                                    },
                                    {}},
                      ConditionCase{"SizeRange",
                                    [](TFindFile& f) {
                                        f.Conditions = {C::fcSize};
                                        f.MinSize = 500;
                                        f.MaxSize = 5000;
                                    },
                                    {"mid.txt"}},
                      ConditionCase{"SizeNegativeMinimumAdmitsAll",
                                    [](TFindFile& f) {
                                        // Read as unsigned, -1 would be the largest minimum
                                        // possible and admit nothing, so the comparison has to be
                                        // signed.
                                        f.Conditions = {C::fcSize};
                                        f.MinSize = -1;
                                    },
                                    kAll},
                      ConditionCase{"SizeNegativeMaximumAdmitsNone",
                                    [](TFindFile& f) {
                                        // Here too the sign counts: no size is -1 or less, whereas
                                        // an unsigned reading of the maximum would admit every
                                        // size.
                                        f.Conditions = {C::fcSize};
                                        f.MinSize = -100;
                                        f.MaxSize = -1;
                                    },
                                    {}},
                      ConditionCase{"Hidden",
                                    [](TFindFile& f) {
                                        f.Conditions = {C::fcHidden};
                                        f.AttrHidden = true;
                                    },
                                    {".hidden"}},
                      ConditionCase{"NotHiddenNotFolder",
                                    [](TFindFile& f) {
                                        // An attribute condition that is switched on while its
                                        // Attr flag is left false keeps the entries without that
                                        // attribute. With two of them, both must hold.
                                        f.Conditions = {C::fcHidden, C::fcDirectory};
                                    },
                                    {"broken", "mid.txt", "new.txt", "old.txt", "pipe", "ro.txt"}},
                      ConditionCase{"Folder",
                                    [](TFindFile& f) {
                                        f.Conditions = {C::fcDirectory};
                                        f.AttrDirectory = true;
                                    },
                                    {"dir"}},
                      ConditionCase{"System",
                                    [](TFindFile& f) {
                                        // The broken link and the pipe count as system entries;
                                        // ordinary files and folders do not.
                                        f.Conditions = {C::fcSystem};
                                        f.AttrSystem = true;
                                    },
                                    {"broken", "pipe"}},
                      ConditionCase{"ReadOnly",
                                    [](TFindFile& f) {
                                        // The link without a target counts as read-only besides
                                        // ro.txt, while the pipe, made with mode 0644, does not.
                                        f.Conditions = {C::fcReadOnly};
                                        f.AttrReadOnly = true;
                                    },
                                    {"broken", "ro.txt"}},
                      ConditionCase{"ArchiveNeverSet",
                                    [](TFindFile& f) {
                                        // No entry ever carries this attribute, so asking for it
                                        // finds nothing, and the next case, asking for its
                                        // absence, finds everything.
                                        f.Conditions = {C::fcArchive};
                                        f.AttrArchive = true;
                                    },
                                    {}},
                      ConditionCase{"ArchiveClear", [](TFindFile& f) { f.Conditions = {C::fcArchive}; }, kAll},
                      ConditionCase{"SizeAndTimeTogether",
                                    [](TFindFile& f) {
                                        // Conditions are combined with "and". new.txt is large
                                        // enough but too recent, and the entries without a set
                                        // date were written just now, so they fall outside 2015 as
                                        // well.
                                        f.Conditions = {C::fcSize, C::fcLastWriteTime};
                                        f.MinSize = 1;
                                        f.SetFromLastWriteTime(0);
                                        f.SetToLastWriteTime(dosDateTime(2015, 1, 1));
                                    },
                                    {"mid.txt", "old.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchTest, CreationTestDropsEntriesWithoutCreationTime)
{
    // The process file system keeps no creation times.
    TFindFile finder;
    finder.SetBaseDir(QStringLiteral("/proc/self"));
    finder.FileMask = QStringLiteral("status");
    QStringList seen;
    finder.OnFind = [&](TFindFile&, const TFindData& data, const QString&, bool&) { seen << data.cFileName; };
    finder.Run();
    // The first run, without conditions, shows that the entry is there at all. Without it, the
    // empty list at the end would prove nothing.
    ASSERT_EQ(seen, QStringList({"status"}));
    seen.clear();
    finder.Conditions = {C::fcCreationTime};
    // Zero gives the widest bounds, so no date could fall outside them and only the missing
    // creation time can drop the entry.
    finder.SetFromCreationTime(0);
    finder.SetToCreationTime(0);
    finder.Run();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(SearchTest, SizeIsTestedByItsLow32Bits)
{
    // 5 GiB is 4294967296 + 1073741824 bytes, which splits into a high half of 1 and a low half of
    // 1073741824.
    file("huge.bin", 5ull << 30);  // sparse: takes no room
    TFindFile finder;
    finder.SetBaseDir(base());
    finder.Conditions = {C::fcSize};
    // With both bounds at exactly the low half, the file is found only if the high half is left
    // out of the test.
    finder.MinSize = 1073741824;
    finder.MaxSize = 1073741824;
    TFindData seen;
    finder.OnFind = [&](TFindFile&, const TFindData& data, const QString&, bool&) { seen = data; };
    finder.Run();
    EXPECT_EQ(seen.cFileName, QStringLiteral("huge.bin"));
    EXPECT_EQ(seen.nFileSizeLow, 1073741824u);
    EXPECT_EQ(seen.nFileSizeHigh, 1u);
}

TEST_F(SearchTest, RecordHoldsTimesSince1601AndAttributes)
{
    file("song.mp3", 10);
    times("song.mp3", 2010, 6, 15, 12, 0, 0);
    file(".cfg");
    TFindFile finder;
    finder.SetBaseDir(base());
    std::vector<TFindData> seen;
    finder.OnFind = [&](TFindFile&, const TFindData& data, const QString&, bool&) { seen.push_back(data); };
    finder.Run();
    ASSERT_EQ(seen.size(), 2u);
    // ".cfg" comes first because '.' sorts before letters, so index 1 is song.mp3.
    EXPECT_EQ(seen[0].dwFileAttributes, TFindData::kHidden);
    struct stat st {};
    ASSERT_EQ(::stat(at("song.mp3").c_str(), &st), 0);
    // Unix seconds are moved to a start in 1601 by adding 11644473600, then multiplied by ten
    // million to count units of 100 ns. The time was set in whole seconds, so there is no fraction
    // to add.
    EXPECT_EQ(seen[1].ftLastWriteTime, (uint64_t(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull);
    EXPECT_EQ(seen[1].dwFileAttributes, 0u);
    EXPECT_EQ(seen[1].nFileSizeLow, 10u);
    EXPECT_NE(seen[1].ftCreationTime, 0u);
    EXPECT_NE(seen[1].ftLastAccessTime, 0u);
}

// A tree with link cycles, a link to a folder outside, an unreadable folder
// and names that are not UTF-8: the walk ends, visits every folder once and
// every name it reports opens.
TEST_F(SearchTest, HostileTreeIsWalkedWholeAndEndsOnce)
{
    file("tree/a/x.wav");
    link("..", "tree/a/up");   // back to tree
    link(".", "tree/a/self");  // a itself
    folder("outside");
    file("outside/o.wav");
    // Two links lead to the same folder, so a check by path alone would enter it twice.
    link(at("outside"), "tree/out1");
    link(at("outside"), "tree/out2");
    file("tree/locked/hidden.wav");
    // The file inside has to be made first, as nothing can be created in the folder once its mode
    // is 0.
    ASSERT_EQ(::chmod(at("tree/locked").c_str(), 0), 0);
    file("tree/m/after.wav");
    // Neither name is valid UTF-8, one for a folder and one for a file, so both the descent and
    // the reported entry are tested.
    file("tree/bad\xff\xfe/t\xfe\x80.wav");
    file("tree/z\xc3.wav");

    TFindFile finder;
    finder.SetSearchSubDir(true);
    finder.SetBaseDir(qat("tree"));
    QStringList paths;
    finder.OnFind = [&](TFindFile&, const TFindData& data, const QString& folder, bool&) {
        paths << folder + QLatin1Char('/') + data.cFileName;
    };
    uint32_t result = 99;
    {
        // Root could read the locked folder despite its mode. The block ends the guard right after
        // the run, before the results are checked.
        const WithoutFileOverride asUser;
        result = finder.Run();
    }
    EXPECT_EQ(result, 0u);

    // Links are reported as entries; the cycles are not entered again.
    EXPECT_TRUE(paths.contains(qat("tree/a/up")));
    EXPECT_TRUE(paths.contains(qat("tree/a/self")));
    // This path could only appear if the link back to "tree" had been entered as a new folder.
    EXPECT_FALSE(paths.contains(qat("tree/a/up/a")));
    // The filter keeps the paths containing this text; exactly one means that the outside folder
    // was entered through just one of its two links.
    EXPECT_EQ(paths.filter(QStringLiteral("o.wav")).size(), 1);
    // "m" sorts after "locked", so this shows that the walk went on past the folder it could not
    // read.
    EXPECT_TRUE(paths.contains(qat("tree/m/after.wav")));
    EXPECT_FALSE(paths.contains(qat("tree/locked/hidden.wav")));
    // A set drops duplicates, so equal sizes mean that no folder was queued twice.
    EXPECT_EQ(finder.FolderQueue().size(),
              QSet<QString>(finder.FolderQueue().begin(), finder.FolderQueue().end()).size());

    // Names that are not UTF-8 arrive as paths that open.
    const QString odd = qat("tree/bad\xff\xfe/t\xfe\x80.wav");
    ASSERT_TRUE(paths.contains(odd));
    ASSERT_TRUE(paths.contains(qat("tree/z\xc3.wav")));
    for (const QString& path : {odd, qat("tree/z\xc3.wav")}) {
        // The path is turned back into its original bytes for the system call. This works only if
        // the QString form of an odd name keeps every byte, so opening the file proves the round
        // trip.
        const int fd = ::open(EncodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << EncodeFileName(path).toStdString();
        if (fd >= 0)
            ::close(fd);
    }
}

}  // namespace
