#pragma once
// A session bus of the test's own: a dbus-daemon that lets every user of
// the machine in (a player run as another user reaches it too) and ends
// with the object.

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include "TestFiles.h"

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    QString address() const { return FAddress; }
    // The test's own connection to it.
    QDBusConnection connection() const;
    bool waitForName(const QString& name, int ms = 10000) const;

private:
    testing_support::TempDir FDir;
    QProcess FDaemon;
    QString FAddress;
    QString FConnectionName;
};
