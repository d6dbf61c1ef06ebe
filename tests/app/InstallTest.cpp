// The installed player: cmake --install into a folder of the test's own,
// then the installed files, and the installed program started as a file
// manager starts it from its desktop entry.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include "EncodedFiles.h"
#include "InstalledFiles.h"
#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QString makeTrack(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    testing_support::writeWav(path, testing_support::sine(330.0, 20.0, 8000, 1, 0.5), 8000, 1);
    return QString::fromStdString(path);
}

// First words of each line of the shared MIME database's type and alias
// lists under a share folder.
QSet<QString> knownMimeTypes(const QString& share)
{
    QSet<QString> types;
    for (const char* list : {"/mime/types", "/mime/aliases"}) {
        QFile file(share + QLatin1String(list));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd())
            types.insert(QString::fromUtf8(file.readLine()).trimmed().section(QLatin1Char(' '), 0, 0));
    }
    return types;
}

// A prefix of the test's own that user nobody may read, with Quavix
// installed into it.
class Installed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::chmod(dir.path().c_str(), 0755);
        prefix = QString::fromStdString(dir.file("prefix"));
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(QUAVIX_CMAKE_COMMAND),
                    {QStringLiteral("--install"), QStringLiteral(QUAVIX_BUILD_DIR), QStringLiteral("--component"),
                     QStringLiteral("quavix"), QStringLiteral("--prefix"), prefix});
        ASSERT_TRUE(cmake.waitForFinished(120000));
        ASSERT_EQ(cmake.exitCode(), 0) << cmake.readAll().toStdString();
        programFolder = prefix + QStringLiteral("/lib/quavix");
    }

    QString installed(const QString& path) const { return prefix + QLatin1Char('/') + path; }

    // The command line a file manager makes from the desktop entry's Exec
    // for these files, the program found in the prefix's bin folder.
    QStringList execLine(const QStringList& files) const
    {
        const QString exec =
            desktopEntry(installed(QStringLiteral("share/applications/quavix.desktop"))).value(QStringLiteral("Exec"));
        QStringList line;
        for (const QString& word : exec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (word == QLatin1String("%F"))
                line << files;
            else
                line << word;
        }
        if (!line.isEmpty())
            line.first() = installed(QStringLiteral("bin/")) + line.first();
        return line;
    }

    TempDir dir;
    QString prefix;
    QString programFolder;
};

TEST_F(Installed, ProgramAndReadmeLieSideBySideWithALinkInBin)
{
    const QFileInfo link(installed(QStringLiteral("bin/quavix")));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.canonicalFilePath(), QFileInfo(programFolder + QStringLiteral("/quavix")).canonicalFilePath());
    EXPECT_TRUE(link.isExecutable());
    EXPECT_EQ(testing_support::readFile(installed(QStringLiteral("lib/quavix/readme_quavix.txt")).toStdString()),
              testing_support::readFile(QUAVIX_BUILD_DIR "/src/app/readme_quavix.txt"));
}

// The English texts lie beside the program, where it looks for them, as
// the build compiled them.
TEST_F(Installed, EnglishTextsLieBesideTheProgram)
{
    const QString file = installed(QStringLiteral("lib/quavix/quavix_en.qm"));
    EXPECT_EQ(testing_support::readFile(file.toStdString()),
              testing_support::readFile(QUAVIX_BUILD_DIR "/src/app/quavix_en.qm"));
    QTranslator translator;
    ASSERT_TRUE(translator.load(file));
    EXPECT_EQ(translator.translate("TForm1", "最前面表示"), QStringLiteral("Always on top"));
}

TEST_F(Installed, DesktopEntryOpensEveryFormatAndIsValid)
{
    const QString path = installed(QStringLiteral("share/applications/quavix.desktop"));
    const QMap<QString, QString> entry = desktopEntry(path);
    EXPECT_EQ(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    // The switch has the files it names join in every format.
    EXPECT_EQ(entry.value(QStringLiteral("Exec")), QStringLiteral("quavix --from-desktop %F"));
    EXPECT_EQ(entry.value(QStringLiteral("Icon")), QStringLiteral("quavix"));
    const QStringList categories = listOf(entry.value(QStringLiteral("Categories")));
    for (const char* category : {"AudioVideo", "Audio", "Player"})
        EXPECT_TRUE(categories.contains(QLatin1String(category))) << category;

    // Every type is one the MIME database knows, ours included, so no
    // typing error leaves a format without "Open with".
    const QSet<QString> known =
        knownMimeTypes(QStringLiteral("/usr/share")) + knownMimeTypes(installed(QStringLiteral("share")));
    ASSERT_FALSE(known.isEmpty()) << "no MIME database (shared-mime-info)";
    const QStringList types = listOf(entry.value(QStringLiteral("MimeType")));
    for (const char* type : {"audio/mpeg", "audio/x-wav", "audio/x-vorbis+ogg", "audio/x-ms-wma", "audio/x-mod",
                             "audio/x-s3m", "audio/x-it", "audio/x-xm", "audio/x-mo3", "audio/x-umx",
                             "application/x-cda", "audio/x-scpls", "audio/x-mpegurl", "audio/flac",
                             "audio/x-opus+ogg", "audio/mp4", "audio/x-m4a", "audio/aac", "audio/x-wavpack", "audio/x-ape",
                             "audio/x-musepack", "audio/x-aiff", "audio/x-aifc"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;
    for (const QString& type : types)
        EXPECT_TRUE(known.contains(type)) << type.toStdString();

    if (!haveTool(QStringLiteral("desktop-file-validate"))) {
        ADD_FAILURE() << "desktop-file-validate is missing (scripts/setup installs desktop-file-utils)";
        return;
    }
    const ToolRun validate = runTool(QStringLiteral("desktop-file-validate"), {path});
    EXPECT_TRUE(validate.finished && validate.exitCode == 0) << validate.text();
}

TEST_F(Installed, IconComesInEverySize)
{
    for (const int size : kIconSizes) {
        const QImage icon(installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/quavix.png").arg(size)));
        EXPECT_EQ(icon.size(), QSize(size, size)) << size;
        EXPECT_TRUE(icon.hasAlphaChannel()) << size;
    }
    EXPECT_TRUE(testing_support::readFile(
                    installed(QStringLiteral("share/icons/hicolor/scalable/apps/quavix.svg")).toStdString())
                    .starts_with("<svg"));
    // Names for .umx, .cda and .mp1, which the shared database lacks.
    EXPECT_NE(testing_support::readFile(installed(QStringLiteral("share/mime/globs2")).toStdString())
                  .find("audio/x-umx:*.umx"),
              std::string::npos);
}

// Two files as a file manager passes them from "Open with": each its own
// argument, one with a blank in its name.
TEST_F(Installed, PlayerStartedFromTheDesktopEntryPlaysEveryFileGiven)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const QStringList line = execLine({makeTrack(dir, "one.wav"), makeTrack(dir, "two words.wav")});
    ASSERT_EQ(line.size(), 4);
    PlayerRun player({line.first(), line.mid(1), QString::fromStdString(dir.file("player")), bus.address(), false});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player.errorOutput().toStdString();
    const MprisClient client(bus.connection());
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.status() == QLatin1String("Playing"); }));
    EXPECT_EQ(client.title(), QStringLiteral("one"));
    ASSERT_TRUE(client.call(QStringLiteral("Next")));
    EXPECT_EQ(client.title(), QStringLiteral("two words"));

    // The bus lists the same types as the desktop entry.
    const QStringList fromBus = client.get(QStringLiteral("SupportedMimeTypes"), MprisClient::Root).toStringList();
    const QStringList fromEntry = listOf(
        desktopEntry(installed(QStringLiteral("share/applications/quavix.desktop"))).value(QStringLiteral("MimeType")));
    EXPECT_EQ(QSet<QString>(fromBus.begin(), fromBus.end()), QSet<QString>(fromEntry.begin(), fromEntry.end()));
    EXPECT_TRUE(player.terminate()) << player.errorOutput().toStdString();
}

// "Open with" on a FLAC file plays it, though the option that adds such
// files on the player's own paths is off.
TEST_F(Installed, FlacOpenedFromTheDesktopEntryPlaysWithTheOptionOff)
{
    const std::string wav = dir.file("source.wav");
    testing_support::writeWav(wav, testing_support::sine(330.0, 20.0, 44100, 2, 0.5), 44100, 2);
    const QString flac = QString::fromStdString(dir.file("song.flac"));
    std::string error;
    ASSERT_TRUE(testing_support::encodeWav(wav, flac.toStdString(), testing_support::EncodedFormats().front(), &error))
        << error;
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const QStringList line = execLine({flac});
    PlayerRun player({line.first(), line.mid(1), QString::fromStdString(dir.file("player")), bus.address(), false});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player.errorOutput().toStdString();
    const MprisClient client(bus.connection());
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.status() == QLatin1String("Playing"); }));
    EXPECT_EQ(client.title(), QStringLiteral("song"));
    const qint64 start = client.positionMs();
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.positionMs() > start + 300; })) << "does not play on";
    EXPECT_TRUE(player.terminate()) << player.errorOutput().toStdString();
    // Nothing was chosen, so the settings file has no options section.
    const std::string written = testing_support::readFile(programFolder.toStdString() + "/quavix.ini");
    EXPECT_EQ(written.find("[options]"), std::string::npos) << written;
}

// Beside the program when its folder may be written, else in the user's
// configuration folder. Root may write anywhere, so a test run as root
// starts the player as user nobody to make a read-only folder count.
struct SettingsCase {
    const char* name;
    bool programFolderWritable;
};

void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class InstalledSettings : public Installed, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(InstalledSettings, LandWhereTheProgramFolderAllows)
{
    const bool writable = GetParam().programFolderWritable;
    if (!writable) {
        ASSERT_EQ(::chmod(QFile::encodeName(programFolder).constData(), 0555), 0);
    }
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    PlayerRun player({installed(QStringLiteral("bin/quavix")),
                      {makeTrack(dir, "track.wav")},
                      QString::fromStdString(dir.file("player")),
                      bus.address(),
                      !writable});
    ASSERT_TRUE(player.started());
    ASSERT_TRUE(bus.waitForName(MprisClient::Service)) << player.errorOutput().toStdString();
    const MprisClient client(bus.connection());
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.status() == QLatin1String("Playing"); }));
    const qint64 start = client.positionMs();
    EXPECT_TRUE(MprisClient::waitFor([&] { return client.positionMs() > start + 300; })) << "does not play on";
    ASSERT_TRUE(player.terminate()) << player.errorOutput().toStdString();

    const QString beside = programFolder + QStringLiteral("/quavix.ini");
    const QString configured = player.configFolder() + QStringLiteral("/quavix/quavix.ini");
    EXPECT_EQ(QFile::exists(beside), writable);
    EXPECT_EQ(QFile::exists(configured), !writable);
    const std::string written = testing_support::readFile((writable ? beside : configured).toStdString());
    EXPECT_NE(written.find("bango=7"), std::string::npos) << written;
}

INSTANTIATE_TEST_SUITE_P(ProgramFolders, InstalledSettings,
                         ::testing::Values(SettingsCase{"Writable", true}, SettingsCase{"ReadOnly", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
