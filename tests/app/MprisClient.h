#pragma once
// The test's side of the player's desktop media interface: its methods
// and properties over a bus, the way a sound menu reaches them.

#include <functional>

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class MprisClient {
public:
    static const QString Service;
    static const QString Root;
    static const QString Player;

    explicit MprisClient(const QDBusConnection& bus) : FBus(bus) {}

    // Invalid when the call failed.
    QVariant get(const QString& property, const QString& interface = Player) const;
    bool set(const QString& property, const QVariant& value, const QString& interface = Player) const;
    // A method of the player interface unless another is named; false
    // when the bus or the player answered with an error.
    bool call(const QString& method, const QVariantList& arguments = {}, const QString& interface = Player) const;

    QString status() const { return get(QStringLiteral("PlaybackStatus")).toString(); }
    QVariantMap metadata() const;
    QString title() const { return metadata().value(QStringLiteral("xesam:title")).toString(); }
    qint64 positionMs() const { return get(QStringLiteral("Position")).toLongLong() / 1000; }

    // Polls until the condition holds or the time is up.
    static bool waitFor(const std::function<bool()>& condition, int ms = 10000);

private:
    QDBusConnection FBus;
};

// A map that came over the bus inside a variant, as a plain map.
QVariantMap ToMap(const QVariant& value);
