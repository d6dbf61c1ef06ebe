#pragma once
// What the player announces on the bus, recorded for a test: changed
// properties of its player interface and seeks.

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class BusSignals : public QObject {
    Q_OBJECT

public:
    explicit BusSignals(const QDBusConnection& bus);

    // Every announced value of a property, oldest first.
    QList<QVariant> changesOf(const QString& property) const;
    QList<qint64> seeks;  // microseconds

public Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void seeked(qlonglong position);

private:
    QList<QVariantMap> FChanges;
};
