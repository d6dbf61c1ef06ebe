#pragma once
// A shortcut portal of the test's own on a test bus: it answers sessions,
// lists and binds as the desktop's portal does, records what it was asked,
// and sends Activated when the test says so. It can also answer with
// errors, not at all, or with nonsense.

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class FakePortal : public QDBusVirtualObject {
public:
    enum class Answer {
        Normal,
        Errors,     // every call answered with an error
        Silent,     // no call answered at all
        Declines,   // the user says no: each Response carries 1
        Garbled,    // Responses of the wrong form, a session handle that is no path
        NotOffered  // the desktop has no such interface
    };
    struct Shortcut {
        QString id;
        QString description;
        QString trigger;
    };
    struct Bind {
        QString session;
        QList<Shortcut> shortcuts;
    };

    static const QString Service;
    static const QString Path;

    FakePortal(const QDBusConnection& bus, Answer answer);
    ~FakePortal() override;

    bool registered() const { return FRegistered; }
    // Gives up the name (the portal went away) and takes it again.
    void vanish();
    void reappear();

    // What was asked, in order: member names of every call.
    QStringList calls;
    QList<Bind> binds;
    QStringList sessions;  // every session made, oldest first
    QStringList closed;    // sessions the player closed
    // Bound shortcuts are listed in later sessions, as desktops keep them.
    bool remember = true;

    // Sends Activated as the portal does.
    void activate(const QString& session, const QString& id);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    void respond(const QString& request, uint response, const QVariantMap& results);
    QString requestFor(const QDBusMessage& message, const QVariantMap& options);

    QDBusConnection FBus;
    Answer FAnswer;
    bool FRegistered = false;
    QList<Shortcut> FKept;
    QList<QDBusMessage> FUnanswered;
};
