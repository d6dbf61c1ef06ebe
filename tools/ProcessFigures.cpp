/*
 * Takes one reading of the process: it scans /proc/self/status for two memory lines, asks malloc
 * for its totals and counts folder entries for descriptors and threads.
 */
#include "ProcessFigures.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <malloc.h>

namespace {

int entries(const char* folder)
{
    int n = 0;
    std::error_code ec;
    // The error_code forms do not throw: a folder that cannot be opened counts 0, and a failed
    // step ends the count.
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

}  // namespace

ProcessFigures ProcessFigures::now()
{
    ProcessFigures f;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            // atoll skips the blanks after the colon and stops at the unit.
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                f.rssKb = std::atoll(line + 6);
            else if (std::strncmp(line, "RssAnon:", 8) == 0)
                f.anonKb = std::atoll(line + 8);
        }
        std::fclose(status);
    }
    const struct mallinfo2 heap = mallinfo2();
    f.heapKb = int64_t(heap.uordblks / 1024);
    f.keptKb = int64_t(heap.fordblks / 1024);
    f.fds = entries("/proc/self/fd") - 1;  // less the one that lists them
    f.threads = entries("/proc/self/task");
    return f;
}
