#pragma once
// A bare TCP listener on 127.0.0.1 run by a thread of the test: it counts
// the connections it takes and either holds them without a byte (a server
// that never answers) or answers each with the same bytes and closes.
// It can tell whether the peer has closed a held connection.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class RawServer {
public:
    // With an empty reply every connection is held, silent, until the peer
    // closes it or the server goes.
    explicit RawServer(std::string reply = {});
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return FPort; }
    std::string url(const std::string& path) const;
    int connections() const { return FAccepted.load(); }
    // Held connections the peer has not closed yet.
    int openConnections();
    // Waits up to ms until every held connection was closed by the peer.
    bool allClosedWithin(int ms);

private:
    void run();

    std::string FReply;
    int FListen = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    std::atomic<int> FAccepted{0};
    std::mutex FLock;
    std::vector<int> FHeld;
    std::thread FThread;
};

}  // namespace testing_support
