/*
 * Accepts connections on a thread of its own, which waits on the listening socket and on a pipe
 * that tells it to stop. Held connections go into FHeld, which that thread and the test's calls
 * share under FLock; the accept count is atomic instead.
 */
#include "RawServer.h"
#include "WaitUntil.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

RawServer::RawServer(std::string reply) : FReply(std::move(reply))
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // Any failure leaves the port at 0 and starts no thread; descriptors not opened stay -1, which
    // the destructor passes over.
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(FListen, 64) != 0
        || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &size) != 0 || ::pipe2(FWake, O_CLOEXEC) != 0)
        return;
    FPort = ntohs(address.sin_port);
    FThread = std::thread([this] { run(); });
}

RawServer::~RawServer()
{
    if (FThread.joinable()) {
        [[maybe_unused]] const ssize_t n = ::write(FWake[1], "x", 1);
        // The thread must be gone before the descriptors it uses are closed below.
        FThread.join();
    }
    for (int fd : FHeld)
        ::close(fd);
    for (int fd : {FListen, FWake[0], FWake[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::string RawServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path;
}

void RawServer::run()
{
    for (;;) {
        pollfd fds[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        // Looked at before accepting, so a stop wins over connections still waiting.
        if (fds[1].revents)
            return;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++FAccepted;
        if (FReply.empty()) {
            std::lock_guard lk(FLock);
            FHeld.push_back(fd);
            continue;
        }
        // Reads the request's first bytes so the close is not a reset.
        char request[4096];
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 1000) > 0) [[maybe_unused]]
            const ssize_t got = ::recv(fd, request, sizeof request, 0);
        // MSG_NOSIGNAL turns a peer already gone into an error instead of a SIGPIPE that would end
        // the test program.
        [[maybe_unused]] const ssize_t sent = ::send(fd, FReply.data(), FReply.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
}

int RawServer::openConnections()
{
    std::lock_guard lk(FLock);
    int open = 0;
    for (int& fd : FHeld) {
        if (fd < 0)
            continue;
        // Drains what the peer sent; end of file means it closed.
        char buffer[4096];
        ssize_t got;
        while ((got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        // EAGAIN means no bytes for now on a connection still open; other errors count as closed.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ::close(fd);
            fd = -1;
        } else {
            ++open;
        }
    }
    return open;
}

bool RawServer::allClosedWithin(int ms)
{
    // With nothing held the count is 0, so the condition is true from the start.
    return waitUntil([&] { return openConnections() == 0; }, std::chrono::milliseconds(ms));
}

}  // namespace testing_support
