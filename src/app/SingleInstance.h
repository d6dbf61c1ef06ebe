#pragma once
// One player per user and session. The first start holds a lock file and
// listens on a local socket; a later start finds the lock taken, asks the
// first to bring its window forward, and ends. Taking the lock is atomic,
// so two starts at the same moment cannot both go on.
//
// The socket is a plain Unix one: Qt's network module (and the Kerberos,
// proxy and compression libraries it brings) would be loaded by every
// start for this one line.

#include <functional>
#include <memory>
#include <vector>

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class UniqueFd;

class SingleInstance : public QObject {
public:
    // key names the lock and the socket; folder holds the lock file.
    SingleInstance(const QString& key, const QString& folder);
    ~SingleInstance() override;

    // True when this process is the first: it then listens for later starts.
    bool claim();
    // A later start: asks the running one to show its window. False when
    // it did not answer within about two seconds (busy, stopped, starting
    // or closing); errorString() then says what went wrong.
    // A token (XDG_ACTIVATION_TOKEN) goes with the request where it is one.
    bool activateRunning(const QByteArray& token = {});
    // A later start from the desktop: hands its names to the running one,
    // which adds them. The names that fit the message's bounds go, in
    // order; *left then counts those that did not. False as above.
    bool handOver(const QStringList& names, int* left = nullptr);
    QString errorString() const { return FError; }

    // Called in the first instance when a later start asks.
    std::function<void()> OnActivate;
    std::function<void(const QStringList&)> OnOpen;
    // The token the latest request brought; empty when it brought none.
    QByteArray ActivationToken() const { return FActivationToken; }

    // What one hand-over may carry; anything more is refused whole.
    static constexpr qsizetype kMaxMessageBytes = 1 << 20;
    static constexpr qsizetype kMaxNames = 10000;
    static constexpr qsizetype kMaxNameBytes = 64 * 1024;
    // A later start that has not said all it has to say by then is cut off.
    static constexpr int kPeerMs = 2000;

private:
    bool takeOverHalfWrittenLock();
    void acceptPeers();
    void readPeer(int fd);
    void dropPeer(int fd);
    bool sendRequest(const QByteArray& request);

    QString FServerName;
    QString FError;
    QByteArray FActivationToken;
    QLockFile FLock;
    std::unique_ptr<UniqueFd> FListener;
    std::unique_ptr<QSocketNotifier> FListening;
    struct Peer;
    std::vector<std::unique_ptr<Peer>> FPeers;
};

// Printable ASCII without spaces, at most 256 bytes: what a compositor
// hands out, and nothing that could end the line early.
bool IsActivationToken(const QByteArray& token);

// Where the lock and socket of this user live: a folder only this user can
// enter. Empty when there is none to trust; *refused then says why.
QString InstanceFolder(QString* refused = nullptr);
