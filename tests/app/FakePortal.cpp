/*
 * Plays the desktop's shortcut portal on a bus connection for a client under test. The constructor
 * puts a virtual object on the bus and claims the service name; handleMessage then notes each call
 * and picks an answer by the mode given at construction. A shortcut call is answered in two steps:
 * the reply carries a request path, and a Response signal on that path carries the result. What
 * BindShortcuts stores is what a later ListShortcuts reads back.
 */
#include "FakePortal.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

// One shortcut as it travels, (sa{sv}). Both operators must keep the id before the properties,
// since D-Bus structures are matched by position.
struct FakePortalEntry {
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(FakePortalEntry)

static QDBusArgument& operator<<(QDBusArgument& argument, const FakePortalEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

static const QDBusArgument& operator>>(const QDBusArgument& argument, FakePortalEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

const QString FakePortal::Service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString FakePortal::Path = QStringLiteral("/org/freedesktop/portal/desktop");

namespace {

const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A map inside a message arrives still marshalled, as a QDBusArgument, and needs qdbus_cast; a
// variant that already holds a map takes the second way.
QVariantMap mapOf(const QVariant& value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariant entriesOf(const QList<FakePortal::Shortcut>& shortcuts)
{
    QList<FakePortalEntry> entries;
    for (const FakePortal::Shortcut& shortcut : shortcuts)
        entries.append({shortcut.id,
                        {{QStringLiteral("description"), shortcut.description},
                         {QStringLiteral("trigger_description"), shortcut.trigger}}});
    return QVariant::fromValue(entries);
}

bool unknown(const QDBusMessage& message, const QDBusConnection& connection)
{
    connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
    return true;
}

}  // namespace

FakePortal::FakePortal(const QDBusConnection& bus, Answer answer) : FBus(bus), FAnswer(answer)
{
    qDBusRegisterMetaType<FakePortalEntry>();
    qDBusRegisterMetaType<QList<FakePortalEntry>>();
    // The name is claimed only once the object is in place, so a client that sees the name appear
    // finds the object there. SubPath also brings calls on the session paths below Path to
    // handleMessage.
    FRegistered = FBus.registerVirtualObject(Path, this, QDBusConnection::SubPath) && FBus.registerService(Service);
}

FakePortal::~FakePortal()
{
    FBus.unregisterService(Service);
    FBus.unregisterObject(Path, QDBusConnection::UnregisterTree);
}

void FakePortal::vanish()
{
    // Only the name goes; the object stays registered, so reappear has nothing to do but claim the
    // name again.
    FBus.unregisterService(Service);
}

void FakePortal::reappear()
{
    FBus.registerService(Service);
}

void FakePortal::activate(const QString& session, const QString& id)
{
    QDBusMessage signal = QDBusMessage::createSignal(Path, kShortcuts, QStringLiteral("Activated"));
    signal << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(12345) << QVariantMap();
    FBus.send(signal);
}

QString FakePortal::introspect(const QString&) const
{
    return {};
}

QString FakePortal::requestFor(const QDBusMessage& message, const QVariantMap& options)
{
    // The unique name loses its colon and its dots become underscores: :1.42 with handle_token abc
    // gives /org/freedesktop/portal/desktop/request/1_42/abc. Without a token the number of calls
    // is used; handleMessage has already added the current one, so a first call gets t1.
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString token =
        options.value(QStringLiteral("handle_token"), QStringLiteral("t%1").arg(calls.size())).toString();
    return Path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

void FakePortal::respond(const QString& request, uint response, const QVariantMap& results)
{
    QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                     QStringLiteral("Response"));
    // Garbled sends a string and an int where the other modes send a uint and a map. Declines
    // replaces the caller's code with 1 but still passes the results on.
    if (FAnswer == Answer::Garbled)
        signal << QStringLiteral("yes") << 7;
    else
        signal << (FAnswer == Answer::Declines ? 1u : response) << results;
    FBus.send(signal);
}

bool FakePortal::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    calls << member;
    // Tested before the answer mode, so a Close on a session path gets its empty reply in every
    // mode.
    if (message.path() != Path) {
        if (member == QLatin1String("Close"))
            closed << message.path();
        connection.send(message.createReply());
        return true;
    }
    if (FAnswer == Answer::Silent) {
        FUnanswered << message;  // never answered
        return true;
    }
    if (FAnswer == Answer::Errors) {
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"), QStringLiteral("no")));
        return true;
    }
    if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") && member == QLatin1String("Get")) {
        if (FAnswer == Answer::NotOffered || arguments.value(0).toString() != kShortcuts)
            return unknown(message, connection);
        // Properties.Get returns a variant, hence the QDBusVariant around the uint; the property's
        // name is not looked at.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(2u))));
        return true;
    }
    if (message.interface() != kShortcuts || FAnswer == Answer::NotOffered)
        return unknown(message, connection);  // the registry and everything else
    if (member == QLatin1String("CreateSession") && arguments.size() == 1) {
        const QVariantMap options = mapOf(arguments[0]);
        const QString request = requestFor(message, options);
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString session = Path + QStringLiteral("/session/") + sender + QLatin1Char('/')
                                + options.value(QStringLiteral("session_handle_token")).toString();
        sessions << session;
        // Sent before the Response, so that the caller has the request path when the result for it
        // arrives.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QVariantMap results;
        results.insert(QStringLiteral("session_handle"),
                       FAnswer == Answer::Garbled ? QStringLiteral("no path") : session);
        respond(request, 0, results);
        return true;
    }
    if (member == QLatin1String("ListShortcuts") && arguments.size() == 2) {
        const QString request = requestFor(message, mapOf(arguments[1]));
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        respond(request, 0, {{QStringLiteral("shortcuts"), entriesOf(remember ? FKept : QList<Shortcut>())}});
        return true;
    }
    if (member == QLatin1String("BindShortcuts") && arguments.size() == 4) {
        Bind bind;
        bind.session = arguments[0].value<QDBusObjectPath>().path();
        // The const matters: it selects the reading overloads of beginArray and endArray, not the
        // writing ones.
        const QDBusArgument list = arguments[1].value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            FakePortalEntry entry;
            list >> entry;
            // The trigger asked for is stored as the one granted: a preferred_trigger of
            // XF86AudioPlay goes back through entriesOf as trigger_description.
            bind.shortcuts.append({entry.id, entry.properties.value(QStringLiteral("description")).toString(),
                                   entry.properties.value(QStringLiteral("preferred_trigger")).toString()});
        }
        list.endArray();
        binds << bind;
        // The new list replaces the kept one whole, even when Declines turns the Response into a
        // refusal.
        FKept = bind.shortcuts;
        const QString request = requestFor(message, mapOf(arguments[3]));
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        respond(request, 0, {{QStringLiteral("shortcuts"), entriesOf(bind.shortcuts)}});
        return true;
    }
    return unknown(message, connection);
}
