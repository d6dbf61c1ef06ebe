#pragma once
// An HTTP server on 127.0.0.1 for the network fuzz target: every request
// gets the current body, framed as the current mode says. One connection at
// a time on a thread of its own; the bodies are small enough to be written
// whole at once, so a client that reads slowly holds nothing up.

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace fuzzing {

class BodyServer {
public:
    enum class Framing {
        Length,        // Content-Length of the body
        Close,         // no length: the body ends when the connection closes
        Chunked,       // chunks of a size taken from the body's length
        LongerLength,  // announces more than it sends, then closes
    };

    BodyServer();
    ~BodyServer();
    BodyServer(const BodyServer&) = delete;
    BodyServer& operator=(const BodyServer&) = delete;

    int port() const { return FPort; }
    void serve(std::string body, Framing framing, bool ranges);

private:
    void run();
    void answer(int fd);

    int FListen = -1;
    int FWake[2] = {-1, -1};
    int FPort = 0;
    std::mutex FLock;
    std::string FBody;
    Framing FFraming = Framing::Length;
    bool FRanges = false;
    std::thread FThread;
};

}  // namespace fuzzing
