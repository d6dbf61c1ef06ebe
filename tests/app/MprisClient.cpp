/*
 * Sends every property read, property write and method call as a D-Bus message to the player's
 * single object path and blocks until the answer comes, for up to five seconds. Reads unwrap the
 * reply to the bare value; writes and calls report just whether a normal reply arrived. Effects
 * that show up later are handled by waitFor, which repeats a condition, often one built from these
 * reads, while keeping the event loop running.
 */
#include "MprisClient.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

const QString MprisClient::Service = QStringLiteral("org.mpris.MediaPlayer2.quavix");
const QString MprisClient::Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString MprisClient::Player = QStringLiteral("org.mpris.MediaPlayer2.Player");

namespace {

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

}  // namespace

QVariantMap ToMap(const QVariant& value)
{
    // A map nested in a variant arrives as a still encoded QDBusArgument, for which toMap() would
    // give an empty map.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QVariant MprisClient::get(const QString& property, const QString& interface) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, kPath, kProperties, QStringLiteral("Get"));
    message << interface << property;
    const QDBusMessage reply = FBus.call(message, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

bool MprisClient::set(const QString& property, const QVariant& value, const QString& interface) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, kPath, kProperties, QStringLiteral("Set"));
    // Set expects its last argument as a D-Bus variant; the bare value would give the message
    // another signature.
    message << interface << property << QVariant::fromValue(QDBusVariant(value));
    return FBus.call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool MprisClient::call(const QString& method, const QVariantList& arguments, const QString& interface) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(Service, kPath, interface, method);
    message.setArguments(arguments);
    return FBus.call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

QVariantMap MprisClient::metadata() const
{
    return ToMap(get(QStringLiteral("Metadata")));
}

bool MprisClient::waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        // Checked after a failed condition, so the condition runs at least once, and one that
        // blocks can overrun the limit.
        if (waited.elapsed() > ms)
            return false;
        // Lets queued bus signals reach their slots between checks.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(30);
    }
    return true;
}
