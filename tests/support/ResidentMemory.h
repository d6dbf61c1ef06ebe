#pragma once
// The resident memory of this process, read from /proc alone: cheap enough
// to look at every few milliseconds, also while millions of allocations are
// alive (the heap's own figures walk them all under its lock).

#include <cstdint>
#include <cstdio>

#include <unistd.h>

namespace testing_support {

inline int64_t residentKb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return int64_t(resident) * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace testing_support
