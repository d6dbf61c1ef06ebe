// On X the captions the server holds are each window's own text and
// nothing more: the platform appends an application display name to every
// caption where one is set, and the player sets none. Read from an X
// server of the test's own, with the windows opened by the keys a user
// presses.

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "PlayerRun.h"
#include "QtPrinters.h"
#include "TestFiles.h"
#include "VirtualDisplay.h"

namespace {

using testing_support::TempDir;
using Windows = std::vector<VirtualDisplay::Window>;

const QString kMainCaption = QStringLiteral("Quavix V4.2");

QString makeTrack(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    testing_support::writeWav(path, testing_support::sine(440.0, 5.0, 8000, 1, 0.5), 8000, 1);
    return QString::fromStdString(path);
}

// Enough files that searching them keeps the progress dialog up for a
// while; the one to pick in the folder dialog at the top.
QString makeTree(const std::string& root)
{
    for (int d = 0; d < 60; ++d) {
        const std::string folder = root + "/album" + std::to_string(d);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < 400; ++f)
            std::ofstream(folder + "/track" + std::to_string(f) + ".mp3");
    }
    const std::string pick = root + "/pick.wav";
    std::ofstream{pick};
    return QString::fromStdString(pick);
}

// Sorted, so a set of windows compares whatever their stacking.
QStringList namesOf(const Windows& windows)
{
    QStringList names;
    for (const VirtualDisplay::Window& w : windows)
        names << w.name;
    names.sort();
    return names;
}

QStringList mainWith(const QString& caption)
{
    QStringList names{kMainCaption, caption};
    names.sort();
    return names;
}

std::string shown(const Windows& windows)
{
    return ("\"" + namesOf(windows).join(QStringLiteral("\", \"")) + "\"").toStdString();
}

bool has(const Windows& windows, const QString& id)
{
    return std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.id == id; });
}

// The player on the test's X server with two tracks; its settings file,
// beside its copy of the program, starts missing, so every panel shows.
class WindowCaptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (display.name().isEmpty())
            GTEST_SKIP() << display.whyNotStarted().toStdString();
        // In the corner, outside every window: no tooltip opens a window of its own.
        ASSERT_TRUE(display.movePointer(639, 479));
        const QString exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
        player =
            std::make_unique<PlayerRun>(PlayerRun::Options{exe,
                                                           {makeTrack(dir, "first.wav"), makeTrack(dir, "second.wav")},
                                                           QString::fromStdString(dir.file("player")),
                                                           {},
                                                           false,
                                                           display.name()});
        ASSERT_TRUE(player->started());
        // Found by a caption that holds its text, so a longer one is still
        // found and fails below; the start-up search's dialog, gone before
        // the main window shows, is not taken for it.
        Windows seen;
        const auto isMain = [](const VirtualDisplay::Window& w) { return w.name.contains(kMainCaption); };
        ASSERT_TRUE(waitFor([&](const Windows& w) { return std::any_of(w.begin(), w.end(), isMain); }, seen))
            << "the main window did not show; shown: " << shown(seen) << "; " << player->errorOutput().toStdString();
        ASSERT_EQ(namesOf(seen), QStringList{kMainCaption});
        mainWindow = std::find_if(seen.begin(), seen.end(), isMain)->id;
    }

    // Reads the player's shown windows until done holds for them, or ten
    // seconds passed; seen is what was read last.
    bool waitFor(const std::function<bool(const Windows&)>& done, Windows& seen)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            seen = display.windows(player->process().processId());
            if (done(seen))
                return true;
            if (clock.elapsed() > 10000 || player->process().state() != QProcess::Running)
                return false;
            QThread::msleep(5);
        }
    }

    // The one shown window besides the main one, opened by the keys.
    bool openWith(const QStringList& keys, Windows& seen, QString& opened)
    {
        if (!display.press(mainWindow, keys))
            return false;
        if (!waitFor([](const Windows& w) { return w.size() >= 2; }, seen))
            return false;
        for (const VirtualDisplay::Window& w : seen) {
            if (w.id != mainWindow)
                opened = w.id;
        }
        return true;
    }

    VirtualDisplay display;  // first made, last gone: the player never outlives its server
    TempDir dir;
    std::unique_ptr<PlayerRun> player;
    QString mainWindow;
};

struct DialogCase {
    const char* what;
    QStringList keys;
    QString caption;
};

TEST_F(WindowCaptions, EachDialogAUserOpensShowsItsOwnCaptionAlone)
{
    const DialogCase cases[] = {
        {"rename, on the first entry",
         {QStringLiteral("Home"), QStringLiteral("r")},
         QStringLiteral("プレイリストで選択した名前の変更")},
        {"open files", {QStringLiteral("o")}, QStringLiteral("音楽ファイルを開く")},
        {"open a folder",
         {QStringLiteral("f")},
         QStringLiteral("フォルダ一括オープン(どれか一つファイルを選べばOKです)")},
        {"save the playlist", {QStringLiteral("s")}, QStringLiteral("プレイリストを保存する")},
    };
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.what);
        Windows seen;
        QString dialog;
        ASSERT_TRUE(openWith(c.keys, seen, dialog)) << "no dialog showed; shown: " << shown(seen);
        EXPECT_EQ(namesOf(seen), mainWith(c.caption));
        ASSERT_TRUE(display.press(dialog, {QStringLiteral("Escape")}));
        ASSERT_TRUE(waitFor([](const Windows& w) { return w.size() == 1; }, seen))
            << "the dialog stayed; shown: " << shown(seen);
    }
}

TEST_F(WindowCaptions, FolderSearchShowsItsProgressCaptionAlone)
{
    const QString pick = makeTree(dir.file("tree"));
    Windows seen;
    QString folderDialog;
    ASSERT_TRUE(openWith({QStringLiteral("f")}, seen, folderDialog)) << "no dialog showed; shown: " << shown(seen);
    ASSERT_TRUE(display.type(folderDialog, pick));
    ASSERT_TRUE(display.press(folderDialog, {QStringLiteral("Return")}));
    // The name field's completion list goes before the folder dialog does,
    // and the search's dialog comes after it.
    ASSERT_TRUE(waitFor([&](const Windows& w) { return !has(w, folderDialog) && w.size() >= 2; }, seen))
        << "no search dialog showed; shown: " << shown(seen);
    const QString searching = QStringLiteral("音楽ファイル検索中");
    EXPECT_EQ(namesOf(seen), mainWith(searching));
}

}  // namespace
