// The Debian package, made by CPack from this build as scripts/package
// makes it from a clean one: its control fields, where its files lie and
// with what rights, the packages it depends on, its metadata as the
// validators read it, and what lintian says of it.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

#include "InstalledFiles.h"
#include "QtPrinters.h"
#include "TestFiles.h"

namespace {

using testing_support::TempDir;

const QString kVersion = QStringLiteral(QUAVIX_VERSION);
const QString kModules[] = {QStringLiteral("quavix-ffmpeg.so"), QStringLiteral("quavix-net.so"),
                            QStringLiteral("quavix-pulse.so"), QStringLiteral("quavix-sdl.so")};

// One line of dpkg-deb --contents.
struct Entry {
    QString mode;    // "-rw-r--r--", "drwxr-xr-x", "lrwxrwxrwx"
    QString owner;   // "root/root"
    QString target;  // of a link
};

// What the metainfo file says that the tests compare.
struct Metainfo {
    QString launchable;
    QString releaseVersion;
    QString releaseDate;
    QStringList mediaTypes;
};

Metainfo readMetainfo(const QString& path)
{
    Metainfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return info;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("release")) {
            info.releaseVersion = xml.attributes().value(QLatin1String("version")).toString();
            info.releaseDate = xml.attributes().value(QLatin1String("date")).toString();
        } else if (xml.name() == QLatin1String("launchable")) {
            info.launchable = xml.readElementText();
        } else if (xml.name() == QLatin1String("mediatype")) {
            info.mediaTypes << xml.readElementText();
        }
    }
    return info;
}

// The package names of a Depends field, alternatives included.
QSet<QString> dependedOn(const QString& field)
{
    QSet<QString> names;
    for (const QString& alternatives : field.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString& relation : alternatives.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            names << relation.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    }
    return names;
}

// The package made once per test program run, in a folder of its own, and
// its files unpacked beside it.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!haveTool(QStringLiteral("dpkg-deb"))) {
            skipReason = "not a Debian system: no dpkg-deb to make or read a package with";
            return;
        }
        dir = std::make_unique<TempDir>();
        const QString folder = QString::fromStdString(dir->path().string());
        const ToolRun cpack =
            runTool(QStringLiteral(QUAVIX_CPACK_COMMAND),
                    {QStringLiteral("--config"), QStringLiteral(QUAVIX_BUILD_DIR "/CPackConfig.cmake"),
                     QStringLiteral("-B"), folder},
                    300000);
        const QStringList made = QDir(folder).entryList({QStringLiteral("*.deb")}, QDir::Files);
        if (!cpack.finished || cpack.exitCode != 0 || made.size() != 1) {
            failure = "cpack made no package: " + cpack.text();
            return;
        }
        deb = folder + QLatin1Char('/') + made.first();
        root = folder + QStringLiteral("/root");
        const ToolRun unpack = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), deb, root});
        if (unpack.exitCode != 0)
            failure = "dpkg-deb -x: " + unpack.text();
    }

    static void TearDownTestSuite() { dir.reset(); }

    void SetUp() override
    {
        if (!skipReason.empty())
            GTEST_SKIP() << skipReason;
        ASSERT_TRUE(failure.empty()) << failure;
    }

    static QString field(const QString& name)
    {
        return runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb, name}).out.trimmed();
    }

    static QString unpacked(const QString& path) { return root + QLatin1Char('/') + path; }

    // Text of a gzipped file of the package.
    static QString gunzipped(const QString& path)
    {
        return runTool(QStringLiteral("gzip"), {QStringLiteral("-dc"), unpacked(path)}).out;
    }

    static QString metainfoPath()
    {
        const QStringList found = QDir(unpacked(QStringLiteral("usr/share/metainfo")))
                                      .entryList({QStringLiteral("*.metainfo.xml")}, QDir::Files);
        return found.size() == 1 ? unpacked(QStringLiteral("usr/share/metainfo/") + found.first()) : QString();
    }

    // Every entry of the package by its path without the leading "./".
    static QMap<QString, Entry> contents()
    {
        static const QRegularExpression line(QStringLiteral(R"(^(\S+) (\S+)\s+\d+ \S+ \S+ \./(.*?)(?: -> (.*))?$)"));
        QMap<QString, Entry> entries;
        const ToolRun list = runTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
        for (const QString& text : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = line.match(text);
            if (m.hasMatch())
                entries.insert(m.captured(3), {m.captured(1), m.captured(2), m.captured(4)});
            else
                ADD_FAILURE() << "unread line of dpkg-deb --contents: " << text.toStdString();
        }
        return entries;
    }

    static inline std::unique_ptr<TempDir> dir;
    static inline QString deb;
    static inline QString root;
    static inline std::string skipReason;
    static inline std::string failure;
};

TEST_F(Package, NamesTheProjectVersionInEveryPlaceItShows)
{
    const QString arch = runTool(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).out.trimmed();
    EXPECT_EQ(QFileInfo(deb).fileName(), QStringLiteral("quavix_%1_%2.deb").arg(kVersion, arch));
    EXPECT_EQ(field(QStringLiteral("Version")), kVersion);
    EXPECT_EQ(field(QStringLiteral("Architecture")), arch);

    const Metainfo meta = readMetainfo(metainfoPath());
    EXPECT_EQ(meta.releaseVersion, kVersion);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d$)")).match(meta.releaseDate).hasMatch())
        << meta.releaseDate.toStdString();
    const std::string readme =
        testing_support::readFile(unpacked(QStringLiteral("usr/lib/quavix/readme_quavix.txt")).toStdString());
    EXPECT_TRUE(readme.starts_with("Quavix V" QUAVIX_VERSION "\n")) << readme.substr(0, 40);
    const QString page = gunzipped(QStringLiteral("usr/share/man/man1/quavix.1.gz"));
    const QString heading = page.section(QStringLiteral("\n.TH "), 1, 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_TRUE(heading.contains(QStringLiteral("\"Quavix %1\"").arg(kVersion))) << heading.toStdString();
    EXPECT_TRUE(heading.contains(meta.releaseDate)) << heading.toStdString();
    EXPECT_TRUE(gunzipped(QStringLiteral("usr/share/doc/quavix/changelog.gz"))
                    .startsWith(QStringLiteral("quavix (%1) ").arg(kVersion)));
}

TEST_F(Package, IsASoundPackageWithARealDescription)
{
    EXPECT_EQ(field(QStringLiteral("Package")), QStringLiteral("quavix"));
    EXPECT_EQ(field(QStringLiteral("Section")), QStringLiteral("sound"));
    EXPECT_EQ(field(QStringLiteral("Priority")), QStringLiteral("optional"));
    const QStringList description = field(QStringLiteral("Description")).split(QLatin1Char('\n'));
    ASSERT_GE(description.size(), 4) << "a synopsis and an extended description of a few lines";
    EXPECT_LE(description.first().size(), 80);
    EXPECT_FALSE(description.first().startsWith(QStringLiteral("quavix"), Qt::CaseInsensitive));
}

// Where the player looks for its parts: the program, its modules, its
// readme and its English texts side by side in /usr/lib/quavix, a link in /usr/bin; the rest
// where the desktop, man and dpkg look.
TEST_F(Package, PutsEveryFileUnderUsrWithItsRights)
{
    const QMap<QString, Entry> entries = contents();
    QMap<QString, QString> wanted{
        {QStringLiteral("usr/lib/quavix/quavix"), QStringLiteral("-rwxr-xr-x")},
        {QStringLiteral("usr/lib/quavix/readme_quavix.txt"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/lib/quavix/quavix_en.qm"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/applications/quavix.desktop"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/mime/packages/quavix.xml"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/icons/hicolor/scalable/apps/quavix.svg"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/man/man1/quavix.1.gz"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/doc/quavix/copyright"), QStringLiteral("-rw-r--r--")},
        {QStringLiteral("usr/share/doc/quavix/changelog.gz"), QStringLiteral("-rw-r--r--")},
    };
    for (const QString& module : kModules)
        wanted.insert(QStringLiteral("usr/lib/quavix/") + module, QStringLiteral("-rw-r--r--"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        wanted.insert(QStringLiteral("usr/share/icons/hicolor/%1x%1/apps/quavix.png").arg(size),
                      QStringLiteral("-rw-r--r--"));
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        ASSERT_TRUE(entries.contains(it.key())) << it.key().toStdString() << " is not in the package";
        EXPECT_EQ(entries[it.key()].mode, it.value()) << it.key().toStdString();
    }
    ASSERT_TRUE(entries.contains(QStringLiteral("usr/bin/quavix")));
    EXPECT_TRUE(entries[QStringLiteral("usr/bin/quavix")].mode.startsWith(QLatin1Char('l')));
    EXPECT_EQ(entries[QStringLiteral("usr/bin/quavix")].target, QStringLiteral("../lib/quavix/quavix"));
    EXPECT_FALSE(metainfoPath().isEmpty()) << "one AppStream file in usr/share/metainfo";

    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const std::string path = it.key().toStdString();
        EXPECT_TRUE(it.key() == QLatin1String("usr/") || it.key().startsWith(QStringLiteral("usr/"))) << path;
        EXPECT_EQ(it.value().owner, QStringLiteral("root/root")) << path;
        if (it.value().mode.startsWith(QLatin1Char('d'))) {
            EXPECT_EQ(it.value().mode, QStringLiteral("drwxr-xr-x")) << path;
        } else if (it.value().mode.startsWith(QLatin1Char('-')) && !wanted.contains(it.key())) {
            EXPECT_EQ(it.value().mode, QStringLiteral("-rw-r--r--")) << path;
        }
    }
}

// Depends comes from what the program and each module link, so a module
// that links a new library cannot leave it out.
TEST_F(Package, DependsOnThePackageOfEveryLibraryTheProgramAndModulesLink)
{
    const QSet<QString> depends = dependedOn(field(QStringLiteral("Depends")));
    ASSERT_FALSE(depends.isEmpty());
    static const QRegularExpression needed(QStringLiteral(R"(^\s*NEEDED\s+(\S+)$)"),
                                           QRegularExpression::MultilineOption);
    // "libfoo.so.1 => /lib/libfoo.so.1 (...)", and the loader by its path.
    static const QRegularExpression resolved(QStringLiteral(R"(^\s*(?:(\S+) => )?(/\S+) \()"),
                                             QRegularExpression::MultilineOption);
    QStringList binaries{QStringLiteral("usr/lib/quavix/quavix")};
    for (const QString& module : kModules)
        binaries << QStringLiteral("usr/lib/quavix/") + module;
    for (const QString& binary : binaries) {
        const QString path = unpacked(binary);
        QMap<QString, QString> where;  // soname -> file, as the loader finds it
        for (const QRegularExpressionMatch& m : resolved.globalMatch(runTool(QStringLiteral("ldd"), {path}).out))
            where.insert(m.captured(1).isEmpty() ? QFileInfo(m.captured(2)).fileName() : m.captured(1), m.captured(2));
        int linked = 0;
        for (const QRegularExpressionMatch& m :
             needed.globalMatch(runTool(QStringLiteral("objdump"), {QStringLiteral("-p"), path}).out)) {
            ++linked;
            const QString soname = m.captured(1);
            ASSERT_TRUE(where.contains(soname)) << binary.toStdString() << ": " << soname.toStdString() << " not found";
            const QString file = QFileInfo(where[soname]).canonicalFilePath();
            ToolRun owner = runTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), file});
            if (owner.exitCode != 0 && file.startsWith(QStringLiteral("/usr/")))  // listed under the merged /lib
                owner = runTool(QStringLiteral("dpkg"), {QStringLiteral("-S"), file.mid(4)});
            const QString package = owner.out.section(QLatin1Char(':'), 0, 0).section(QLatin1Char(','), 0, 0).trimmed();
            ASSERT_FALSE(package.isEmpty()) << soname.toStdString() << " (" << file.toStdString() << ") has no package";
            EXPECT_TRUE(depends.contains(package)) << binary.toStdString() << " links " << soname.toStdString()
                                                   << " of " << package.toStdString() << ", which Depends lacks";
        }
        EXPECT_GT(linked, 0) << binary.toStdString();
    }
}

// Without the Wayland platform a Wayland session with no XWayland shows
// no window at all.
TEST_F(Package, RecommendsTheWaylandPlatformAndSuggestsXWayland)
{
    EXPECT_TRUE(dependedOn(field(QStringLiteral("Recommends"))).contains(QStringLiteral("qt6-wayland")))
        << field(QStringLiteral("Recommends")).toStdString();
    EXPECT_TRUE(dependedOn(field(QStringLiteral("Suggests"))).contains(QStringLiteral("xwayland")))
        << field(QStringLiteral("Suggests")).toStdString();
}

TEST_F(Package, MetadataPassesItsValidators)
{
    for (const char* tool : {"appstreamcli", "desktop-file-validate", "man"})
        ASSERT_TRUE(haveTool(QLatin1String(tool))) << tool << " is missing (scripts/setup installs it)";
    const QString metainfo = metainfoPath();
    ASSERT_FALSE(metainfo.isEmpty());
    // Without the network: the screenshot's address is not fetched.
    const ToolRun appstream =
        runTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), metainfo});
    EXPECT_EQ(appstream.exitCode, 0) << appstream.text();
    const ToolRun tree =
        runTool(QStringLiteral("appstreamcli"),
                {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), root});
    EXPECT_EQ(tree.exitCode, 0) << tree.text();

    const QString desktop = unpacked(QStringLiteral("usr/share/applications/quavix.desktop"));
    const ToolRun entry = runTool(QStringLiteral("desktop-file-validate"), {desktop});
    EXPECT_TRUE(entry.exitCode == 0 && entry.out.isEmpty()) << entry.text();
    // Software centres offer Quavix for the same types as file managers do.
    const Metainfo meta = readMetainfo(metainfo);
    EXPECT_EQ(meta.launchable, QStringLiteral("quavix.desktop"));
    const QStringList types = listOf(desktopEntry(desktop).value(QStringLiteral("MimeType")));
    EXPECT_EQ(QSet<QString>(meta.mediaTypes.begin(), meta.mediaTypes.end()), QSet<QString>(types.begin(), types.end()));

    // man prints the page on stdout and what groff warns of on stderr.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MAN_KEEP_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    const ToolRun man = runTool(QStringLiteral("man"),
                                {QStringLiteral("--warnings"), QStringLiteral("-l"),
                                 unpacked(QStringLiteral("usr/share/man/man1/quavix.1.gz"))},
                                60000, env);
    EXPECT_EQ(man.exitCode, 0) << man.text();
    EXPECT_TRUE(man.err.isEmpty()) << man.err.toStdString();
    for (const char* section : {"SYNOPSIS", "SINGLE INSTANCE", "KEYS", "FILES", "EXIT STATUS"})
        EXPECT_TRUE(man.out.contains(QLatin1String(section))) << section;
}

// The warning kept: our postinst does nothing, on purpose. Without one the
// package tool writes an ldconfig call, since the modules lie below
// /usr/lib (though not on the library path).
TEST_F(Package, LintianFindsNoErrorsAndOnlyTheKnownWarning)
{
    if (!haveTool(QStringLiteral("lintian"))) {
        ADD_FAILURE() << "lintian is missing (scripts/setup installs it)";
        return;
    }
    const ToolRun lintian = runTool(QStringLiteral("lintian"), {QStringLiteral("--pedantic"), deb}, 240000);
    ASSERT_TRUE(lintian.finished) << lintian.text();
    const QSet<QString> kept{QStringLiteral("W: quavix: maintainer-script-empty [postinst]")};
    for (const QString& line : lintian.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("E:"))) << line.toStdString();
        if (line.startsWith(QStringLiteral("W:"))) {
            EXPECT_TRUE(kept.contains(line)) << line.toStdString();
        }
    }
}

}  // namespace
