// What the desktop's media controls are told of a tagged track, whatever
// the list shows: title, artist, album, number, length and the cover as a
// file of the player's own that goes with the track.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "BusSignals.h"
#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

// Returns an empty string on success and the command itself on failure, so that ASSERT_EQ against
// QString() prints the command that went wrong. Output is discarded, and the shell splits the
// command, so arguments with blanks need their own quotes.
QString run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0 ? QString() : QString::fromStdString(command);
}

class MprisTags : public ::testing::Test {
protected:
    // The order matters: the bus must have an address and both tracks must exist before the player
    // starts, since it gets them on its command line. Once the service name is on the bus, the
    // tests may call the player.
    void SetUp() override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        exe = QString::fromStdString(dir.file("quavix"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
        const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
        const std::string cover = dir.file("cover.png");
        ASSERT_EQ(run(ffmpeg + "-f lavfi -i color=c=blue:s=32x32:d=1 -frames:v 1 " + cover), QString());
        tagged = QString::fromStdString(dir.file("tagged.mp3"));
        // The picture stream is copied, not encoded again, so the PNG in the tag keeps the bytes
        // of cover.png, which the test later compares. The 20 seconds of sine are the length it
        // expects.
        ASSERT_EQ(run(ffmpeg + "-f lavfi -i sine=f=440:d=20 -i " + cover
                      + " -map 0 -map 1 -c:v copy -disposition:v attached_pic -id3v2_version 3 -metadata title=Song"
                        " -metadata artist='The Band' -metadata album='First Album' -metadata track=7 "
                      + tagged.toStdString()),
                  QString());
        // The counterpart without artist or picture; its title, "plain", is the file name without
        // its ending.
        plain = QString::fromStdString(dir.file("plain.wav"));
        testing_support::writeWav(plain.toStdString(), testing_support::sine(440.0, 20.0, 8000, 1, 0.5), 8000, 1);
        player = std::make_unique<PlayerRun>(PlayerRun::Options{
            exe, {tagged, plain}, QString::fromStdString(dir.file("player")), bus.address(), false});
        ASSERT_TRUE(player->started());
        ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player->errorOutput().toStdString();
    }

    void TearDown() override
    {
        // Null when SetUp stopped early or the test has already ended the player and reset the
        // pointer.
        if (player) {
            EXPECT_TRUE(player->terminate()) << player->errorOutput().toStdString();
        }
    }

    // Points playerctl at the test's bus through its environment, so it cannot reach a player on
    // the desktop's own session bus. A failed start gives an empty string.
    QString playerctl(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("--player=quavix")} + arguments);
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QString runtimeFolder() const { return QString::fromStdString(dir.file("player")) + QStringLiteral("/run"); }

    // Members are built in this order and destroyed in reverse. client and announced take their
    // connection from bus, so bus must stand before them; player stands last, so it goes before
    // the bus and the folder it uses.
    TempDir dir;
    PrivateBus bus;
    MprisClient client{bus.connection()};
    BusSignals announced{bus.connection()};
    QString exe;
    QString tagged;
    QString plain;
    std::unique_ptr<PlayerRun> player;
};

TEST_F(MprisTags, TellsTheTagsAndTheCoverOfWhatPlays)
{
    // The service name may appear before the tags are read, so the test waits for the artist and
    // then checks one snapshot of the map.
    ASSERT_TRUE(MprisClient::waitFor([&] { return client.metadata().contains(QStringLiteral("xesam:artist")); }))
        << "no artist in the metadata";
    const QVariantMap metadata = client.metadata();
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Song"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("The Band")});
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("First Album"));
    EXPECT_EQ(metadata.value(QStringLiteral("xesam:trackNumber")).toInt(), 7);
    // The length is in microseconds: 20 s are 20000000, with 0.1 s allowed either way because MP3
    // audio comes in whole frames.
    EXPECT_NEAR(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 20000000, 100000);
    // Told as they arrived, not only when asked.
    EXPECT_TRUE(MprisClient::waitFor([&] {
        const QList<QVariant> changes = announced.changesOf(QStringLiteral("Metadata"));
        return !changes.isEmpty() && ToMap(changes.last()).contains(QStringLiteral("xesam:artist"));
    }));

    const QString art = QUrl(metadata.value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
    ASSERT_FALSE(art.isEmpty());
    EXPECT_EQ(QFileInfo(art).absolutePath(), QFileInfo(runtimeFolder()).absoluteFilePath());
    QFile picture(art);
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    QFile cover(QString::fromStdString(dir.file("cover.png")));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.readAll(), cover.readAll());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(art).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    if (!QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty()) {
        EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}), QStringLiteral("The Band"));
        EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("album")}), QStringLiteral("First Album"));
        EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), QStringLiteral("Song"));
    }

    // The next track has no picture: the file goes with the track.
    ASSERT_TRUE(client.call(QStringLiteral("Next")));
    // Waiting for the new title first makes sure the checks for missing keys look at the second
    // track's metadata and not at a map from before the change.
    ASSERT_TRUE(MprisClient::waitFor([&] { return client.title() == QLatin1String("plain"); })) << client.title().toStdString();
    EXPECT_FALSE(client.metadata().contains(QStringLiteral("mpris:artUrl")));
    EXPECT_FALSE(client.metadata().contains(QStringLiteral("xesam:artist")));
    EXPECT_FALSE(QFile::exists(art));

    // Back to the tagged one, then quit: the picture goes with the player.
    ASSERT_TRUE(client.call(QStringLiteral("Previous")));
    ASSERT_TRUE(MprisClient::waitFor([&] { return client.metadata().contains(QStringLiteral("mpris:artUrl")); }));
    // The path is asked for again while the player still runs, as the picture may have a new name
    // and nobody answers after the end.
    const QString again = QUrl(client.metadata().value(QStringLiteral("mpris:artUrl")).toString()).toLocalFile();
    EXPECT_TRUE(QFile::exists(again));
    EXPECT_TRUE(player->terminate()) << player->errorOutput().toStdString();
    // Clearing the pointer keeps TearDown from ending the player a second time.
    player.reset();
    EXPECT_FALSE(QFile::exists(again));
}

}  // namespace
