/*
 * Subscribes to two D-Bus signals of the player's object and appends what arrives to lists a test
 * reads later; the slots run from Qt's event loop, so it must turn before anything is recorded.
 */
#include "BusSignals.h"

#include "MprisClient.h"

BusSignals::BusSignals(const QDBusConnection& bus)
{
    // connect() is not const; the copy refers to the same bus connection.
    QDBusConnection connection(bus);
    const QString path = QStringLiteral("/org/mpris/MediaPlayer2");
    connection.connect(MprisClient::Service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                       QStringLiteral("PropertiesChanged"), this,
                       SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    connection.connect(MprisClient::Service, path, MprisClient::Player, QStringLiteral("Seeked"), this,
                       SLOT(seeked(qlonglong)));
}

QList<QVariant> BusSignals::changesOf(const QString& property) const
{
    QList<QVariant> values;
    for (const QVariantMap& changed : FChanges) {
        if (changed.contains(property))
            values << changed.value(property);
    }
    return values;
}

void BusSignals::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    // PropertiesChanged comes for every interface on the path, so the others are dropped here.
    if (interface == MprisClient::Player)
        FChanges << changed;
}

void BusSignals::seeked(qlonglong position)
{
    seeks << position;
}
