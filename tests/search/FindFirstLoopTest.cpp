// One listing loop on a real folder: its order, its codes and its cancels.

#include <map>

#include "QtPrinters.h"
#include "SearchFixture.h"
#include "search/FindFirstLoop.h"

namespace {

// Runs one TFindFirstLoop at a time over a temporary folder with two mp3 files and one text file,
// and checks which entries reach the handler, what Run returns and in what state the loop is left.
// SetUp creates the files before each test. The run helper installs a handler that collects names,
// while tests that need their own handler set OnFind and call Run themselves. The cancel cases use
// the same folder, one row for each way to stop.
class LoopTest : public SearchTest {
protected:
    void SetUp() override
    {
        // b.mp3 is created before A.mp3, so a listing in creation order would not pass the order
        // test.
        file("b.mp3");
        file("A.mp3");
        file("c.txt");
    }
    // Replaces a handler set earlier. The new one holds a reference to the local list, so the loop
    // must get another handler before it runs again.
    QStringList run(TFindFirstLoop& loop, uint32_t* result = nullptr)
    {
        QStringList seen;
        loop.OnFind = [&](TFindFirstLoop&, const TFindData& data, bool&) { seen << data.cFileName; };
        const uint32_t code = loop.Run();
        if (result)
            *result = code;
        return seen;
    }
};

TEST_F(LoopTest, ReportsDotEntriesFirstThenNamesInOrder)
{
    TFindFirstLoop loop;
    loop.SetPath(base() + QStringLiteral("/*.*"));
    // Starts at a value no test expects, so a 0 afterwards must have come from Run.
    uint32_t result = 99;
    EXPECT_EQ(run(loop, &result), QStringList({".", "..", "A.mp3", "b.mp3", "c.txt"}));
    EXPECT_EQ(result, 0u);
}

TEST_F(LoopTest, MaskMatchingNothingOrMissingFolderGivesZero)
{
    // A mask without matches, a missing folder and a path with an empty mask. Not even the dot
    // entries are reported, and the code is the same 0 as for a full listing.
    for (const QString& path : {base() + QStringLiteral("/*.ogg"), qat("missing/*.*"), base() + QLatin1Char('/')}) {
        TFindFirstLoop loop;
        loop.SetPath(path);
        uint32_t result = 99;
        EXPECT_TRUE(run(loop, &result).isEmpty()) << path.toStdString();
        EXPECT_EQ(result, 0u);
    }
}

TEST_F(LoopTest, WithoutHandlerNothingIsListed)
{
    TFindFirstLoop loop;
    loop.SetPath(base() + QStringLiteral("/*.*"));
    EXPECT_EQ(loop.Run(), 0u);
}

TEST_F(LoopTest, PathCannotChangeWhileRunning)
{
    TFindFirstLoop loop;
    const QString path = base() + QStringLiteral("/*.mp3");
    loop.SetPath(path);
    bool busyInside = false;
    loop.OnFind = [&](TFindFirstLoop& sender, const TFindData&, bool&) {
        // Busy has to be read inside the handler, the one moment when Run is still active.
        busyInside = sender.Busy();
        sender.SetPath(QStringLiteral("/elsewhere/*.*"));
    };
    EXPECT_EQ(loop.Run(), 0u);
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(loop.Busy());
    EXPECT_EQ(loop.Path(), path);
}

struct LoopCancelCase {
    // Counts handler calls from 1, dot entries included, so 3 is A.mp3 and 5 is c.txt, the last
    // entry.
    int at;
    bool raise;
    // Compared only when raise is true. The text differs between a cancel on the first entry and
    // on a later one.
    const char* message;
};

void PrintTo(const LoopCancelCase& c, std::ostream* os)
{
    *os << "cancel at " << c.at << (c.raise ? " with exception" : " with code");
}

class LoopCancel : public LoopTest, public ::testing::WithParamInterface<LoopCancelCase> {};

TEST_P(LoopCancel, EndsWithCodeOrException)
{
    TFindFirstLoop loop;
    loop.SetPath(base() + QStringLiteral("/*.*"));
    loop.ExceptionOnCancel = GetParam().raise;
    int seen = 0;
    // With at = 3 the first two calls store false and the third stores true.
    loop.OnFind = [&](TFindFirstLoop&, const TFindData&, bool& cancel) { cancel = ++seen == GetParam().at; };
    if (!GetParam().raise) {
        EXPECT_EQ(loop.Run(), 1223u);
    } else {
        try {
            loop.Run();
            ADD_FAILURE() << "no exception";
        } catch (const EFindFirstLoopCancel& e) {
            EXPECT_STREQ(e.what(), GetParam().message);
        }
    }
    // Equality also proves that no entry is reported after the cancel.
    EXPECT_EQ(seen, GetParam().at);
    EXPECT_FALSE(loop.Busy());
}

INSTANTIATE_TEST_SUITE_P(Entries, LoopCancel,
                         ::testing::Values(LoopCancelCase{1, false, ""}, LoopCancelCase{3, false, ""},
                                           LoopCancelCase{1, true, "TFindFirstLoop Cancelled"},
                                           LoopCancelCase{2, true, "Search Canceled"},
                                           LoopCancelCase{5, true, "Search Canceled"}));

TEST_F(LoopTest, HandlerExceptionLeavesTheLoopIdle)
{
    TFindFirstLoop loop;
    loop.SetPath(base() + QStringLiteral("/*.*"));
    loop.OnFind = [](TFindFirstLoop&, const TFindData&, bool&) { throw std::runtime_error("handler"); };
    EXPECT_THROW(loop.Run(), std::runtime_error);
    EXPECT_FALSE(loop.Busy());
    // A running loop ignores SetPath, so the accepted path shows that Run cleaned up while the
    // handler's exception passed through it.
    loop.SetPath(QStringLiteral("/x/*.*"));
    EXPECT_EQ(loop.Path(), QStringLiteral("/x/*.*"));
}

TEST_F(LoopTest, FolderDetailsOnlyLeavesKnownFilesUnread)
{
    file("sized.bin", 10);
    folder("sub");
    link("sub", "tosub");
    for (const bool foldersOnly : {false, true}) {
        TFindFirstLoop loop;
        loop.SetPath(base() + QStringLiteral("/*.*"));
        loop.FolderDetailsOnly = foldersOnly;
        std::map<QString, TFindData> seen;
        loop.OnFind = [&](TFindFirstLoop&, const TFindData& data, bool&) { seen[data.cFileName] = data; };
        loop.Run();
        EXPECT_EQ(seen["sized.bin"].nFileSizeLow, foldersOnly ? 0u : 10u);
        EXPECT_EQ(seen["sized.bin"].ftLastWriteTime == 0, foldersOnly);
        EXPECT_EQ(seen["sized.bin"].dwFileAttributes & TFindData::kDirectory, 0u);
        for (const char* name : {"sub", "tosub"}) {
            EXPECT_EQ(seen[name].dwFileAttributes & TFindData::kDirectory, TFindData::kDirectory) << name;
            EXPECT_NE(seen[name].inode, 0u) << name;
            EXPECT_NE(seen[name].ftLastWriteTime, 0u) << name;
        }
        // The link reports its target's inode, so folder details are read through the link in both
        // modes.
        EXPECT_EQ(seen["sub"].inode, seen["tosub"].inode);
    }
}

TEST_F(LoopTest, PathWithoutFolderListsTheCurrentFolder)
{
    const std::filesystem::path before = std::filesystem::current_path();
    // The current folder belongs to the whole process, so it is put back before the check and
    // before the temporary folder goes.
    std::filesystem::current_path(dir.path());
    TFindFirstLoop loop;
    loop.SetPath(QStringLiteral("*.MP3"));
    const QStringList seen = run(loop);
    std::filesystem::current_path(before);
    EXPECT_EQ(seen, QStringList({"A.mp3", "b.mp3"}));
}

}  // namespace
