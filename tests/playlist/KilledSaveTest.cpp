// A process killed (SIGKILL) while it saves a playlist or the settings
// leaves the old file or the new one, never a broken one: a child saves two
// versions in turn as fast as it can and is killed at random moments; after
// each kill the file is one of the two versions, byte for byte, and reads.
// The temporary a killed save leaves is removed by the next save: there is
// never more than the last one's.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "base/ProfileFile.h"
#include "playlist/PlayListClass.h"

namespace {

using testing_support::readFile;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 60;

// Saves version 0 or 1 of a file to a path.
using Saver = std::function<void(int version, const QString& path)>;

// A list of addresses (no file on disk needed), long enough that a save
// takes a while: the kill lands inside it.
TPlaylist playlistVersion(int version)
{
    TPlaylist list;
    const int count = version == 0 ? 1000 : 600;
    for (int i = 0; i < count; ++i)
        list.Add(QStringLiteral("http://radio.example/v%1/track%2.mp3").arg(version).arg(i),
                 QStringLiteral("Version %1, track %2").arg(version).arg(i));
    return list;
}

void savePlaylist(int version, const QString& path)
{
    playlistVersion(version).SavePLS(path);
}

// The window's settings, as it writes them at exit, beside a section of
// another program that must survive too.
void saveSettings(int version, const QString& path)
{
    ProfileFile settings(path);
    settings.writeInteger(QStringLiteral("form"), QStringLiteral("left"), version == 0 ? 10 : 640);
    settings.writeInteger(QStringLiteral("form"), QStringLiteral("top"), version == 0 ? 20 : 480);
    settings.writeInteger(QStringLiteral("panel"), QStringLiteral("bango"), version == 0 ? 7 : 3);
    settings.writeInteger(QStringLiteral("panel"), QStringLiteral("list"), version == 0 ? 2000 : 1500);
    settings.writeInteger(QStringLiteral("form"), QStringLiteral("saizenmen"), version);
    settings.save();
}

struct KillCase {
    const char* name;
    Saver save;
    std::function<bool(const QString& path, int version)> readsAs;
};

std::ostream& operator<<(std::ostream& os, const KillCase& c)
{
    return os << c.name;
}

bool playlistReadsAs(const QString& path, int version)
{
    TPlaylist read;
    const TPlaylist expected = playlistVersion(version);
    return read.LoadPLS(path) && read.Files == expected.Files && read.Titles == expected.Titles;
}

bool settingsReadAs(const QString& path, int version)
{
    const ProfileFile read(path);
    return read.loadStatus() == TextFileStatus::Read
           && read.readInteger(QStringLiteral("form"), QStringLiteral("left"), -1) == (version == 0 ? 10 : 640)
           && read.readInteger(QStringLiteral("panel"), QStringLiteral("list"), -1) == (version == 0 ? 2000 : 1500)
           && read.readString(QStringLiteral("other"), QStringLiteral("kept")) == QStringLiteral("yes");
}

class KilledSave : public ::testing::TestWithParam<KillCase> {
protected:
    // Temporary files left beside the target by a save that was killed.
    int leftovers() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            n += entry.path().filename().string().ends_with(".tmp") ? 1 : 0;
        return n;
    }

    testing_support::TempDir dir;
};

TEST_P(KilledSave, LeavesTheOldOrTheNewFile)
{
    const KillCase& c = GetParam();
    const QString path = QString::fromStdString(dir.file("target"));

    // Both versions as complete saves make them, and how long a save takes.
    testing_support::writeFile(dir.file("target"), "[other]\nkept=yes\n");
    c.save(1, path);
    const std::string version1 = readFile(dir.file("target"));
    const auto start = Clock::now();
    c.save(0, path);
    const auto saveTime = Clock::now() - start;
    const std::string version0 = readFile(dir.file("target"));
    ASSERT_NE(version0, version1);

    std::mt19937 random(12345);
    std::uniform_int_distribution<long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(saveTime * 4).count());
    int struckMidSave = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int version = 1;; version ^= 1)
                c.save(version, path);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended by itself";

        const std::string now = readFile(dir.file("target"));
        ASSERT_TRUE(now == version0 || now == version1)
            << "kill " << kill << " left a file of " << now.size() << " bytes that is neither version";
        ASSERT_TRUE(c.readsAs(path, now == version0 ? 0 : 1)) << "kill " << kill;
        const int left = leftovers();
        ASSERT_LE(left, 1) << "kill " << kill << " found the temporaries of earlier killed saves";
        struckMidSave += left;
    }
    // The kills did land inside saves, not only between them.
    EXPECT_GT(struckMidSave, 0);
    c.save(0, path);
    EXPECT_EQ(readFile(dir.file("target")), version0);
    EXPECT_EQ(leftovers(), 0) << "a save left what a killed one had left";
}

INSTANTIATE_TEST_SUITE_P(Files, KilledSave,
                         ::testing::Values(KillCase{"playlist", savePlaylist, playlistReadsAs},
                                           KillCase{"settings", saveSettings, settingsReadAs}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
