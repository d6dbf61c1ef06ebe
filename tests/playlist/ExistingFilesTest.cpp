/*
 * Checks that ExistingFiles tells regular files from everything else, and gives the same answer
 * whether it looks up a single name or has already listed the folder. The switch depends on how
 * often a folder was asked about, measured by kListAfter, so each test puts its questions to one
 * object over and over. A fixture makes the directory entries anew for each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "QtPrinters.h"
#include "TestFiles.h"
#include "playlist/ExistingFiles.h"

namespace {

namespace fs = std::filesystem;

struct KindCase {
    const char* name;
    bool isFile;
};

// Every kind of directory entry, asked about often enough that the folder
// is listed part way: the answers before and after must be those of stat().
class ExistingFilesKinds : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path d = FDir.path();
        testing_support::writeFile((d / "track.mp3").string(), "x");
        testing_support::writeFile((d / "\xE6\x9B\xB2.mp3").string(), "x");
        fs::create_directory(d / "folder.mp3");
        fs::create_symlink("track.mp3", d / "link.mp3");
        fs::create_symlink("folder.mp3", d / "folderlink.mp3");
        fs::create_symlink("gone.mp3", d / "dangling.mp3");
        // A pipe exists but is no regular file. A fatal failure here in SetUp keeps the test body
        // from running.
        ASSERT_EQ(::mkfifo((d / "fifo.mp3").c_str(), 0600), 0);
    }
    // Joined as text, so an empty name asks for the folder itself with a trailing slash.
    QString at(const std::string& name) const { return QString::fromStdString(FDir.path().string() + "/" + name); }
    testing_support::TempDir FDir;
};

TEST_F(ExistingFilesKinds, AnswersAsStatDoesBeforeAndAfterListingTheFolder)
{
    const std::vector<KindCase> cases = {{"track.mp3", true},
                                         {"\xE6\x9B\xB2.mp3", true},
                                         {"link.mp3", true},
                                         {"folder.mp3", false},
                                         {"folderlink.mp3", false},
                                         {"dangling.mp3", false},
                                         {"fifo.mp3", false},
                                         {"missing.mp3", false},
                                         {"TRACK.MP3", false},
                                         {".", false},
                                         {"..", false},
                                         {"", false},
                                         {"track.mp3/", false},
                                         {"folder.mp3/x", false}};
    // Made once outside the rounds, as a new object each time would start counting afresh.
    ExistingFiles existing;
    for (int round = 0; round < 3; ++round) {
        for (const KindCase& c : cases)
            EXPECT_EQ(existing.isFile(at(c.name)), c.isFile) << "name \"" << c.name << "\" in round " << round;
    }
    // Three rounds of 14 names make 42 questions; a threshold raised to that or more stops the
    // build instead of leaving the listing untested.
    static_assert(ExistingFiles::kListAfter < 3 * 14, "the folder must be listed during the test");
}

TEST_F(ExistingFilesKinds, AnswersForSeveralFoldersAtOnce)
{
    fs::create_directory(FDir.path() / "sub");
    testing_support::writeFile((FDir.path() / "sub" / "a.mp3").string(), "x");
    ExistingFiles existing;
    // Twice the threshold, so each folder is asked about well beyond it.
    for (int i = 0; i < 2 * ExistingFiles::kListAfter; ++i) {
        EXPECT_TRUE(existing.isFile(at("track.mp3"))) << i;
        EXPECT_TRUE(existing.isFile(at("sub/a.mp3"))) << i;
        // The name exists only one folder up, so this fails if the names of two folders are mixed.
        EXPECT_FALSE(existing.isFile(at("sub/track.mp3"))) << i;
        EXPECT_FALSE(existing.isFile(at("none/a.mp3"))) << i;
    }
}

}  // namespace
