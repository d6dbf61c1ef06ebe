#pragma once
// One player process for a test: offscreen or on an X display of the
// test's own, with no sound card, its runtime, configuration, cache and
// home folders inside a folder of the test's own, on a test bus or on none.

#include <QProcess>
#include <QString>
#include <QStringList>

class PlayerRun {
public:
    struct Options {
        QString program;
        QStringList arguments;
        QString folder;         // gets run/, config/, cache/ and home/
        QString busAddress;     // empty: no session bus at all
        bool asNobody = false;  // when the test runs as root: as user nobody, so folder rights count
        QString display = {};   // empty: offscreen; else the X display it shows its windows on
        // Set last: NAME=value, or a NAME alone to leave it unset.
        QStringList environment = {};
        QString workingFolder = {};  // empty: the test's own
    };

    explicit PlayerRun(const Options& options);
    ~PlayerRun();  // a player still running is killed
    PlayerRun(const PlayerRun&) = delete;
    PlayerRun& operator=(const PlayerRun&) = delete;

    bool started() const { return FStarted; }
    QProcess& process() { return FProcess; }
    QString configFolder() const { return FFolder + QStringLiteral("/config"); }
    // Asks the player to end as a desktop does at log-out; true when it
    // closed with status 0 in time.
    bool terminate(int ms = 10000);
    QString errorOutput();

private:
    QString FFolder;
    QProcess FProcess;
    bool FStarted = false;
};

// True when this test runs as root, for whom folder rights do not count.
bool RunningAsRoot();
