// The window as a screen reader finds it: the player on an X server of the
// test's own, its tree read off a real accessibility bus (the AT-SPI bus
// launcher on a session bus of the test's own) by a pyatspi client, and
// its knob, buttons and list driven through that bus.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "MprisClient.h"
#include "PlayerRun.h"
#include "PrivateBus.h"
#include "QtPrinters.h"
#include "TestFiles.h"
#include "VirtualDisplay.h"

namespace {

using testing_support::TempDir;

// An absolute path, looked for before the launcher is started, so a machine without it skips the
// tests instead of failing them.
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
// Debian's own Python, where python3-pyatspi is installed, whatever else is first on the path.
const QString kPython = QStringLiteral("/usr/bin/python3");
// The source folder is joined in at compile time, so the script is found whatever folder the tests
// run from.
const QString kClient = QStringLiteral(QUAVIX_SOURCE_DIR "/tests/support/atspi_tree.py");

// One accessible object as a line of the client's dump gave it. It is a snapshot: a change in the
// player shows only in a Node read afterwards.
struct Node {
    // The path is slash-separated and a child's begins with its parent's, which childrenOf()
    // relies on; the client also takes it to say which object to act on.
    QString path, role, name, description;
    bool showing = false;
    bool selected = false;
    int children = 0;
    // Filled together or not at all, so a test that has checked value may read the other two.
    std::optional<double> value, minimum, maximum;
    QStringList actions;
};

// Names a node in a failure message: its path, then for the volume knob [dial] "Volume".
std::string shown(const Node& n)
{
    return (n.path + QStringLiteral(" [") + n.role + QStringLiteral("] \"") + n.name + QLatin1Char('"')).toStdString();
}

// The AT-SPI bus launcher on the test's session bus: it starts the
// accessibility bus, whose registry the bus itself starts when asked.
class AccessibilityBus {
public:
    // Never throws on a failed start: FStarted stays false and FWhyNot says which step failed, for
    // the fixture to skip with.
    explicit AccessibilityBus(const PrivateBus& session)
    {
        if (!QFile::exists(kLauncher)) {
            FWhyNot = "at-spi-bus-launcher is not installed (at-spi2-core)";
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no DISPLAY, and with the bus address and runtime folder replaced below, the
        // launcher does not touch the desktop the tests may be running on.
        env.remove(QStringLiteral("DISPLAY"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(FRun.path().string()));
        FLauncher.setProcessEnvironment(env);
        // Runs in the child before the launcher replaces it. The kernel then sends SIGTERM when
        // the parent goes, so a test program that crashes, and so runs no destructor, leaves no
        // launcher behind.
        FLauncher.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        FLauncher.start(kLauncher, {QStringLiteral("--launch-immediately")});
        if (!FLauncher.waitForStarted(5000)) {
            FWhyNot = "at-spi-bus-launcher did not start: " + FLauncher.errorString().toStdString();
            return;
        }
        // A running process is not yet a ready one; only once it owns this name can the player and
        // the client ask it for the accessibility bus.
        if (!session.waitForName(QStringLiteral("org.a11y.Bus"))) {
            FWhyNot = "at-spi-bus-launcher took no name on the bus: "
                      + QString::fromLocal8Bit(FLauncher.readAllStandardError()).toStdString();
            return;
        }
        FStarted = true;
    }
    // Asks first, so the launcher can end in order, and kills it only after five seconds. The last
    // wait collects a killed process and returns at once for one already gone; a QProcess should
    // not be destroyed while its program runs.
    ~AccessibilityBus()
    {
        FLauncher.terminate();
        if (!FLauncher.waitForFinished(5000))
            FLauncher.kill();
        FLauncher.waitForFinished(5000);
    }

    bool started() const { return FStarted; }
    const std::string& whyNotStarted() const { return FWhyNot; }

private:
    // Declared before FLauncher and so destroyed after it: the runtime folder outlasts the process
    // that uses it.
    TempDir FRun;
    QProcess FLauncher;
    bool FStarted = false;
    std::string FWhyNot;
};

// The tone's 30 seconds are what the last test expects as 00:30 and as the strip's maximum, and
// the file name without .wav is the entry's name in the list.
QString makeTrack(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    testing_support::writeWav(path, testing_support::sine(440.0, 30.0, 8000, 1, 0.5), 8000, 1);
    return QString::fromStdString(path);
}

// Tries the import itself, with the interpreter the client will use. A missing interpreter, a
// failed import and a run of over 20 seconds all count as not there.
bool pyatspiThere()
{
    QProcess probe;
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    return probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

class AccessibilityTree : public ::testing::Test {
protected:
    // A session bus that does not start fails the test, while a missing tool or X server skips it.
    // After that the order matters: the accessibility bus must be up before the player starts, and
    // each wait builds on the one before it, from the player's name on the bus through playback to
    // the list.
    void SetUp() override
    {
        ASSERT_FALSE(session.address().isEmpty()) << "dbus-daemon did not start";
        if (!pyatspiThere())
            GTEST_SKIP() << "python3-pyatspi is not installed for " << kPython.toStdString();
        if (display.name().isEmpty())
            GTEST_SKIP() << display.whyNotStarted().toStdString();
        a11y = std::make_unique<AccessibilityBus>(session);
        if (!a11y->started())
            GTEST_SKIP() << a11y->whyNotStarted();
        const QString exe = QString::fromStdString(dir.file("quavix"));
        // Run from a copy in the test's own folder, since the player keeps its settings beside the
        // program: each test starts without any.
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUAVIX_EXECUTABLE), exe));
        // The environment setting makes Qt put its tree on the bus without waiting for a screen
        // reader to announce itself.
        player =
            std::make_unique<PlayerRun>(PlayerRun::Options{exe,
                                                           {makeTrack(dir, "first.wav"), makeTrack(dir, "second.wav")},
                                                           QString::fromStdString(dir.file("player")),
                                                           session.address(),
                                                           false,
                                                           display.name(),
                                                           {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1")}});
        ASSERT_TRUE(player->started());
        ASSERT_TRUE(session.waitForName(MprisClient::Service)) << player->errorOutput().toStdString();
        ASSERT_TRUE(MprisClient::waitFor([&] { return mpris.status() == QLatin1String("Playing"); }));
        // Up once the list holds both entries.
        ASSERT_TRUE(MprisClient::waitFor([&] {
            // Until the tree is complete, find() gives nothing or a list with fewer entries, and
            // the wait simply reads again.
            const std::optional<Node> list = find(QStringLiteral("list"), QStringLiteral("プレイリスト"));
            return list && list->children == 2;
        })) << "the player's list never reached the bus; "
            << lastError << player->errorOutput().toStdString();
    }

    void TearDown() override
    {
        // Null when SetUp() skipped or failed before making it, as TearDown() runs then too.
        // Ending the player here lets it quit while its buses and X server are still up.
        if (player) {
            EXPECT_TRUE(player->terminate()) << player->errorOutput().toStdString();
        }
    }

    // Runs the client; its standard output, or nothing when it failed.
    std::optional<QByteArray> client(const QStringList& arguments)
    {
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
        // Either of these could lead the client to the desktop's accessibility bus: the variable
        // names one outright, and an X server can hold the address of one. Without them it has to
        // ask the test's session bus.
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        run.setProcessEnvironment(env);
        run.start(kPython, QStringList{kClient, QStringLiteral("quavix")} + arguments);
        if (!run.waitForFinished(30000)) {
            run.kill();
            // Collects the killed process before run goes out of scope.
            run.waitForFinished(1000);
            lastError = "the client did not finish; ";
            return std::nullopt;
        }
        // The exit code means something only after a normal exit, so a crash is checked for first.
        if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            lastError = "the client failed: " + QString::fromLocal8Bit(run.readAllStandardError()).toStdString() + "; ";
            return std::nullopt;
        }
        // Empty output is still a result: callers that only send a command test whether there is a
        // value, not what it holds.
        return run.readAllStandardOutput();
    }

    // Runs a fresh dump and reads it as one JSON object a line, in the order printed. A failed
    // client gives an empty vector, with the reason in lastError.
    std::vector<Node> tree()
    {
        std::vector<Node> nodes;
        const std::optional<QByteArray> out = client({QStringLiteral("dump")});
        if (!out)
            return nodes;
        for (const QByteArray& line : out->split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // The piece after the last newline is empty and parses to an empty object, as does a
            // line that is not JSON; neither makes a node.
            if (o.isEmpty())
                continue;
            Node n;
            n.path = o.value(QLatin1String("path")).toString();
            n.role = o.value(QLatin1String("role")).toString();
            n.name = o.value(QLatin1String("name")).toString();
            n.description = o.value(QLatin1String("description")).toString();
            n.showing = o.value(QLatin1String("showing")).toBool();
            n.selected = o.value(QLatin1String("selected")).toBool();
            n.children = o.value(QLatin1String("children")).toInt();
            if (o.contains(QLatin1String("value"))) {
                n.value = o.value(QLatin1String("value")).toDouble();
                n.minimum = o.value(QLatin1String("minimum")).toDouble();
                n.maximum = o.value(QLatin1String("maximum")).toDouble();
            }
            for (const auto& a : o.value(QLatin1String("actions")).toArray())
                n.actions << a.toString();
            nodes.push_back(n);
        }
        return nodes;
    }

    // The first match in dump order, with both texts exact. Each call starts the client anew, so
    // the answer is current but costs a process; nothing is returned both for no match and for a
    // failed client.
    std::optional<Node> find(const QString& role, const QString& name)
    {
        for (const Node& n : tree()) {
            if (n.role == role && n.name == name)
                return n;
        }
        return std::nullopt;
    }
    // As find(), for names known only by a pattern or a condition.
    std::optional<Node> findWhere(const std::function<bool(const Node&)>& match)
    {
        for (const Node& n : tree()) {
            if (match(n))
                return n;
        }
        return std::nullopt;
    }
    // Direct children only, in dump order. For a parent at /0/4, /0/4/1 leaves "1" and is kept,
    // /0/4/1/0 leaves "1/0" and is dropped, and /0/40 fails on the slash added to the prefix. Only
    // the parent's path is used, so a Node read earlier will do while the path stands.
    std::vector<Node> childrenOf(const Node& parent)
    {
        std::vector<Node> found;
        for (const Node& n : tree()) {
            if (n.path.startsWith(parent.path + QLatin1Char('/')) && !n.path.mid(parent.path.size() + 1).contains(u'/'))
                found.push_back(n);
        }
        return found;
    }

    // Looks the button up afresh for its path. True means the client reported success, not that
    // the player has acted, so tests wait for the effect separately.
    bool press(const QString& name)
    {
        const std::optional<Node> button = find(QStringLiteral("push button"), name);
        return button && client({QStringLiteral("do"), button->path, QStringLiteral("Press")});
    }

    // Members go in reverse order: the player before the accessibility bus, the X server and the
    // session bus it uses, and this folder, which holds its program and tracks, last.
    TempDir dir;
    PrivateBus session;
    VirtualDisplay display;
    std::unique_ptr<AccessibilityBus> a11y;
    std::unique_ptr<PlayerRun> player;
    MprisClient mpris{session.connection()};
    // Written by client() on failure and not cleared by a later success, so it may tell of an
    // earlier try.
    std::string lastError;
};

TEST_F(AccessibilityTree, EveryShownControlHasANameAndARole)
{
    // What the window's controls may be read as; a plain "filler" or an
    // unknown role says nothing to a screen reader.
    const QSet<QString> roles{
        QStringLiteral("frame"),     QStringLiteral("panel"),        QStringLiteral("push button"),
        QStringLiteral("label"),     QStringLiteral("progress bar"), QStringLiteral("dial"),
        QStringLiteral("check box"), QStringLiteral("slider"),       QStringLiteral("chart"),
        QStringLiteral("list"),      QStringLiteral("list item")};
    // The state panel shows nothing until the first status tick; read once it has run.
    std::vector<Node> nodes;
    // The result is not checked: on a timeout, nodes keeps the last tree read and the loop below
    // names each node at fault. An empty tree also ends the wait, hence the size check that
    // follows.
    MprisClient::waitFor([&] {
        nodes = tree();
        return std::all_of(nodes.begin(), nodes.end(), [](const Node& n) { return !n.showing || !n.name.isEmpty(); });
    });
    ASSERT_GT(nodes.size(), 40u) << lastError;
    int shownNodes = 0;
    for (const Node& n : nodes) {
        if (n.path.isEmpty() || !n.showing)
            continue;  // the application itself
        ++shownNodes;
        // Stricter than the wait above, which a name made of blanks would satisfy.
        EXPECT_FALSE(n.name.trimmed().isEmpty()) << shown(n);
        EXPECT_TRUE(roles.contains(n.role)) << shown(n);
    }
    // Counted apart from nodes.size(), which includes hidden objects.
    EXPECT_GT(shownNodes, 40);

    // The controls a user reaches first, each as what it is.
    for (const auto& control :
         std::vector<std::pair<QString, QString>>{{QStringLiteral("frame"), QStringLiteral("Quavix V4.2")},
                                                  {QStringLiteral("push button"), QStringLiteral("Play")},
                                                  {QStringLiteral("push button"), QStringLiteral("音声ファイルを開く")},
                                                  {QStringLiteral("dial"), QStringLiteral("Volume")},
                                                  {QStringLiteral("dial"), QStringLiteral("Pan")},
                                                  {QStringLiteral("slider"), QStringLiteral("イコライザー 1 kHz")},
                                                  {QStringLiteral("check box"), QStringLiteral("単曲リピート")},
                                                  {QStringLiteral("list"), QStringLiteral("プレイリスト")}}) {
        const QString& role = control.first;
        const QString& name = control.second;
        EXPECT_TRUE(
            std::any_of(nodes.begin(), nodes.end(), [&](const Node& n) { return n.role == role && n.name == name; }))
            << role.toStdString() << " \"" << name.toStdString() << "\" is not on the bus";
    }
}

TEST_F(AccessibilityTree, TheVolumeKnobIsReadAndSetThroughTheBus)
{
    std::optional<Node> knob = find(QStringLiteral("dial"), QStringLiteral("Volume"));
    ASSERT_TRUE(knob);
    ASSERT_TRUE(knob->value);
    EXPECT_EQ(*knob->minimum, 0.0);
    EXPECT_EQ(*knob->maximum, 100.0);
    // MPRIS counts volume from 0.0 to 1.0 and the knob from 0 to 100, so 0.7 there must read as 70
    // here, give or take half a point.
    EXPECT_NEAR(*knob->value, mpris.get(QStringLiteral("Volume")).toDouble() * 100.0, 0.5);

    ASSERT_TRUE(client({QStringLiteral("set"), knob->path, QStringLiteral("30")})) << lastError;
    // The client may return before the change shows on MPRIS, so the volume is polled; 30 on the
    // knob is 0.30 there.
    EXPECT_TRUE(MprisClient::waitFor([&] {
        return std::abs(mpris.get(QStringLiteral("Volume")).toDouble() - 0.30) < 1e-6;
    })) << "the player's volume is "
        << mpris.get(QStringLiteral("Volume")).toDouble();
    // Read again, because the first Node still holds the old value.
    knob = find(QStringLiteral("dial"), QStringLiteral("Volume"));
    ASSERT_TRUE(knob && knob->value);
    EXPECT_EQ(*knob->value, 30.0);

    // Held within its ends, as the knob holds a turn.
    ASSERT_TRUE(client({QStringLiteral("set"), knob->path, QStringLiteral("250")})) << lastError;
    // 250 is past the maximum of 100, so the volume must end at exactly 1.0.
    EXPECT_TRUE(MprisClient::waitFor([&] { return mpris.get(QStringLiteral("Volume")).toDouble() == 1.0; }));
}

TEST_F(AccessibilityTree, TheTransportButtonsArePressedThroughTheBus)
{
    // Looks among labels only: the buttons are named Stop and Play as well and would match at any
    // time.
    const auto stateShown = [&](const QString& text) {
        return MprisClient::waitFor([&] {
            return findWhere([&](const Node& n) { return n.role == QLatin1String("label") && n.name == text; })
                .has_value();
        });
    };
    // SetUp() has waited for playback, so there is something to stop.
    ASSERT_TRUE(press(QStringLiteral("Stop"))) << lastError;
    EXPECT_TRUE(MprisClient::waitFor([&] { return mpris.status() == QLatin1String("Stopped"); }))
        << mpris.status().toStdString();
    // The state panel's new text reaches the bus as its name.
    EXPECT_TRUE(stateShown(QStringLiteral("Stop")));

    ASSERT_TRUE(press(QStringLiteral("Play"))) << lastError;
    EXPECT_TRUE(MprisClient::waitFor([&] { return mpris.status() == QLatin1String("Playing"); }))
        << mpris.status().toStdString();
    EXPECT_TRUE(stateShown(QStringLiteral("Play")));
}

TEST_F(AccessibilityTree, AButtonThatOpensADialogAnswersTheBus)
{
    // The file dialog runs modal; the press is answered before it opens,
    // so the screen reader is not left waiting on the bus meanwhile.
    ASSERT_TRUE(press(QStringLiteral("音声ファイルを開く"))) << lastError;
    // The main window and the dialog make two. The dialog is left open, so TearDown() also checks
    // that the player can quit with it up.
    EXPECT_TRUE(MprisClient::waitFor([&] { return display.windows(player->process().processId()).size() == 2; }));
    // The dialog is on the bus too, and the window still answers.
    EXPECT_TRUE(find(QStringLiteral("dial"), QStringLiteral("Volume"))) << lastError;
}

TEST_F(AccessibilityTree, TheListShowsItsEntriesAndTheSelectedOne)
{
    std::optional<Node> list = find(QStringLiteral("list"), QStringLiteral("プレイリスト"));
    ASSERT_TRUE(list);
    std::vector<Node> entries = childrenOf(*list);
    // Fatal, as the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, QStringLiteral("first"));
    EXPECT_EQ(entries[1].name, QStringLiteral("second"));
    EXPECT_EQ(entries[0].role, QStringLiteral("list item"));

    // Selected through the bus, the entry is the window's selected one: the
    // move button moves it, and the selection follows it.
    ASSERT_TRUE(client({QStringLiteral("do"), entries[0].path, QStringLiteral("Toggle")})) << lastError;
    // The list's path is reused while its children are read anew on each try.
    ASSERT_TRUE(MprisClient::waitFor([&] {
        const std::vector<Node> now = childrenOf(*list);
        return now.size() == 2 && now[0].selected && !now[1].selected;
    }));
    ASSERT_TRUE(press(QStringLiteral("選択した曲を下へ移動"))) << lastError;
    // From first (selected), second the list must become second, first (selected): the mark goes
    // with the entry to row 1 and does not stay on row 0. The last read is kept in entries for the
    // failure message.
    EXPECT_TRUE(MprisClient::waitFor([&] {
        entries = childrenOf(*list);
        return entries.size() == 2 && entries[0].name == QLatin1String("second")
               && entries[1].name == QLatin1String("first") && entries[1].selected && !entries[0].selected;
    })) << (entries.empty() ? std::string("no entries") : shown(entries[0]));
}

TEST_F(AccessibilityTree, TheTimeAndTheStripSayWhereThePlayerIs)
{
    // The label writes the time as 00:03/00:30, the strip as "first, 00:03 / 00:30"; the anchors
    // keep either pattern from matching inside a longer text.
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d/00:30$"));
    const QRegularExpression strip(QStringLiteral("^first, \\d\\d:\\d\\d / 00:30$"));
    std::optional<Node> label, bar;
    // Each is looked up in a dump of its own, so their times may differ and are not compared.
    ASSERT_TRUE(MprisClient::waitFor([&] {
        label =
            findWhere([&](const Node& n) { return n.role == QLatin1String("label") && time.match(n.name).hasMatch(); });
        bar = findWhere(
            [&](const Node& n) { return n.role == QLatin1String("progress bar") && strip.match(n.name).hasMatch(); });
        return label && bar;
    })) << (label ? "" : "no time label; ")
        << (bar ? "" : "no strip naming the track");
    ASSERT_TRUE(bar->value);
    // The strip's range is in seconds, the length of the track.
    EXPECT_EQ(*bar->maximum, 30.0);

    // Both move on as the track plays.
    const QString before = label->name;
    // The old text serves as the key: once the time has moved on, no label carries it.
    EXPECT_TRUE(MprisClient::waitFor([&] {
        const std::optional<Node> now = find(QStringLiteral("label"), before);
        return !now.has_value();
    }));
}

}  // namespace
