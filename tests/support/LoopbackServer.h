#pragma once
// A real server on 127.0.0.1 for network tests: tests/support/loopback_server.py
// run by the system's python3, stopped when the object goes.

#include <string>
#include <vector>

#include <sys/types.h>

#include "TestFiles.h"

namespace testing_support {

class LoopbackServer {
public:
    // Files of root (tests/data when empty) over http, plain; with a
    // requestLog, the path of every request is added to that file.
    static LoopbackServer http(const std::string& root = {}, const std::string& requestLog = {});
    // Over https with a certificate signed by a test CA made in caFolder;
    // caFile() names that CA.
    static LoopbackServer https(const std::string& caFolder);
    // Files of tests/data over FTP for one user.
    static LoopbackServer ftp(const std::string& user, const std::string& password);

    LoopbackServer(LoopbackServer&& other) noexcept;
    LoopbackServer& operator=(LoopbackServer&&) = delete;
    ~LoopbackServer();

    // False when the server did not come up within a few seconds.
    bool running() const { return FPort > 0; }
    int port() const { return FPort; }
    // scheme://127.0.0.1:port/path (path without its leading '/').
    std::string url(const std::string& path) const;
    std::string caFile() const { return FCaFile; }

private:
    LoopbackServer(std::string scheme, const std::vector<std::string>& args);
    std::string FScheme;
    std::string FCaFile;
    pid_t FPid = -1;
    int FPort = 0;
};

// A folder of the test's own, served over http while the object lives.
class ServedFolder {
public:
    ServedFolder() : FServer(LoopbackServer::http(FRoot.path().string())) {}
    const TempDir& root() const { return FRoot; }
    const LoopbackServer& server() const { return FServer; }

private:
    TempDir FRoot;  // made before the server that serves it
    LoopbackServer FServer;
};

// A port on loopback that nobody listens on: connecting is refused.
int closedPort();

}  // namespace testing_support
