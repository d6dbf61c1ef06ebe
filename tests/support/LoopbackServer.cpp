/*
 * Starts the Python test server as a child process and learns its port from the first line it
 * prints. The factories http, https and ftp choose the arguments, the constructor spawns the
 * server and reads the port through a pipe, and the destructor kills it. A failed start leaves the
 * port at 0, which running() reports as false, so check that before using url().
 */
#include "LoopbackServer.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"

extern char** environ;

namespace testing_support {

namespace {

// The Debian interpreter, which has pyftpdlib; whatever python3 is first on
// PATH may be another one.
constexpr const char* kPython = "/usr/bin/python3";
constexpr int kStartMs = 10000;

}  // namespace

LoopbackServer LoopbackServer::http(const std::string& root, const std::string& requestLog)
{
    std::vector<std::string> args{"http", root.empty() ? std::string(QUAVIX_TEST_DATA) : root};
    if (!requestLog.empty())
        args.insert(args.end(), {"--log", requestLog});
    return LoopbackServer("http", args);
}

LoopbackServer LoopbackServer::https(const std::string& caFolder)
{
    LoopbackServer server("https", {"http", std::string(QUAVIX_TEST_DATA), "--tls", caFolder});
    server.FCaFile = caFolder + "/ca.pem";
    return server;
}

LoopbackServer LoopbackServer::ftp(const std::string& user, const std::string& password)
{
    return LoopbackServer("ftp", {"ftp", std::string(QUAVIX_TEST_DATA), user, password});
}

LoopbackServer::LoopbackServer(std::string scheme, const std::vector<std::string>& args) : FScheme(std::move(scheme))
{
    int out[2];
    // With O_CLOEXEC the child inherits neither end as such; the dup2 action below gives it the
    // write end as its stdout.
    if (pipe2(out, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> words{kPython, QUAVIX_TEST_SERVER};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The server's own complaints stay out of what tests capture.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&FPid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or read would never see end of file when the
    // server dies before printing its port.
    close(out[1]);
    if (rc != 0) {
        FPid = -1;
        close(out[0]);
        return;
    }
    // The first line is the port.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    // The line may come in pieces; the time limit starts anew for each wait.
    while (line.find('\n') == std::string::npos && poll(&p, 1, kStartMs) > 0) {
        char buf[64];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        line.append(buf, size_t(n));
    }
    close(out[0]);
    // Without the newline the number may be cut short, 80 for 8080, so it is not used.
    if (line.find('\n') != std::string::npos)
        FPort = std::atoi(line.c_str());
}

// The moved-from object is left with -1 and 0, so its destructor does not touch the running
// server.
LoopbackServer::LoopbackServer(LoopbackServer&& other) noexcept
    : FScheme(std::move(other.FScheme)),
      FCaFile(std::move(other.FCaFile)),
      FPid(std::exchange(other.FPid, -1)),
      FPort(std::exchange(other.FPort, 0))
{
}

LoopbackServer::~LoopbackServer()
{
    if (FPid <= 0)
        return;
    kill(FPid, SIGKILL);
    // Waiting reaps the child; a signal that interrupts the wait just starts it again.
    while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::string LoopbackServer::url(const std::string& path) const
{
    return FScheme + "://127.0.0.1:" + std::to_string(FPort) + "/" + path;
}

int closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 asks the kernel for a free port, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace testing_support
