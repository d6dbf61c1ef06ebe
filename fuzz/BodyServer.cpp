/*
 * Answers HTTP requests on a loopback port with a body chosen by the caller, framed correctly or
 * with a false length. One thread accepts connections and handles them one at a time, whatever the
 * method or path. serve() may change the answer while that thread runs; FLock guards the body,
 * framing and range setting they share.
 */
#include "BodyServer.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fuzzing {

namespace {

// Goes on after partial sends and gives up on an error. MSG_NOSIGNAL turns a client's early
// hang-up into such an error instead of a SIGPIPE that would end the process.
void sendAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += size_t(n);
    }
}

// The request's head, or what came of it within a second.
std::string readRequest(int fd)
{
    std::string request;
    pollfd p{fd, POLLIN, 0};
    // The 1000 ms limit holds for each wait, starting afresh whenever bytes arrive.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && poll(&p, 1, 1000) > 0) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        request.append(buffer, size_t(n));
    }
    return request;
}

}  // namespace

BodyServer::BodyServer()
{
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The address was zeroed, so port 0 lets the kernel pick a free one, and getsockname reads it
    // back for FPort.
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 16) != 0
        || ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(FWake, O_CLOEXEC) != 0)
        throw std::runtime_error("no loopback server");
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] { run(); });
}

// Closing the pipe's write end wakes the poll in run(), which then returns. The descriptors the
// thread polls are closed only after the join.
BodyServer::~BodyServer()
{
    ::close(FWake[1]);
    FThread.join();
    ::close(FWake[0]);
    ::close(FListen);
}

void BodyServer::serve(std::string body, Framing framing, bool ranges)
{
    std::lock_guard lk(FLock);
    FBody = std::move(body);
    FFraming = framing;
    FRanges = ranges;
}

void BodyServer::run()
{
    for (;;) {
        pollfd p[2] = {{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0)
            continue;
        // Nothing is ever written to the pipe; its closing arrives as POLLHUP, hence the test for
        // any event.
        if (p[1].revents)
            return;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        answer(fd);
        ::close(fd);
    }
}

void BodyServer::answer(int fd)
{
    const std::string request = readRequest(fd);
    std::string body;
    Framing framing;
    bool ranges;
    {
        // Copied under the lock, so a slow client doesn't hold up serve(), and a change applies
        // from the next answer on.
        std::lock_guard lk(FLock);
        body = FBody;
        framing = FFraming;
        ranges = FRanges;
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n";
    // One range "bytes=A-B" or "bytes=A-", as the library asks for the end of an Ogg file.
    const size_t at = request.find("\r\nRange: bytes=");
    long long first = -1;
    long long last = -1;
    // 15 is the length of the searched text, line break included. With "bytes=90-" only first is
    // read and last stays -1; for a body of 100 bytes it then becomes 99, and 10 bytes are sent.
    if (ranges && at != std::string::npos && std::sscanf(request.c_str() + at + 15, "%lld-%lld", &first, &last) >= 1
        && first >= 0 && first < (long long)body.size()) {
        if (last < first || last >= (long long)body.size())
            last = (long long)body.size() - 1;
        head = "HTTP/1.1 206 Partial Content\r\nContent-Type: audio/mpeg\r\nConnection: close\r\n"
               "Content-Range: bytes "
               + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(body.size()) + "\r\n";
        body = body.substr(size_t(first), size_t(last - first + 1));
        framing = Framing::Length;
    }
    switch (framing) {
    case Framing::Length:
        sendAll(fd, head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        break;
    case Framing::Close:
        sendAll(fd, head + "\r\n" + body);
        break;
    case Framing::LongerLength:
        // Twice the size plus one exceeds the real length even for an empty body.
        sendAll(fd, head + "Content-Length: " + std::to_string(body.size() * 2 + 1) + "\r\n\r\n" + body);
        break;
    case Framing::Chunked: {
        // The piece size follows from the body's, so equal bodies are cut alike: 1500 bytes go out
        // as 501, 501 and 498.
        const size_t piece = 1 + body.size() % 1000;
        std::string out = head + "Transfer-Encoding: chunked\r\n\r\n";
        for (size_t i = 0; i < body.size(); i += piece) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", std::min(piece, body.size() - i));
            out += size;
            out += body.substr(i, piece);
            out += "\r\n";
        }
        sendAll(fd, out + "0\r\n\r\n");
        break;
    }
    }
}

}  // namespace fuzzing
