#pragma once
// Owns a POSIX file descriptor and closes it on every way out.

#include <unistd.h>

class UniqueFd {
public:
    explicit UniqueFd(int fd) : FFd(fd) {}
    ~UniqueFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    // Closes now, for a caller that must know whether closing failed (the
    // last write error of a file may only show there).
    bool close()
    {
        const int fd = FFd;
        FFd = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int FFd;
};
