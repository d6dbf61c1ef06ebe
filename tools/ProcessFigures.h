#pragma once
// What this process holds now, read from /proc: resident memory, heap in
// use and kept free by the allocator, open file descriptors and threads.

#include <cstdint>

struct ProcessFigures {
    int64_t rssKb = 0;   // resident set
    int64_t anonKb = 0;  // of which memory of the process's own, not pages of files
    int64_t heapKb = 0;  // bytes handed out by malloc and not freed
    int64_t keptKb = 0;  // freed bytes malloc keeps in its arenas, not given back
    int fds = 0;
    int threads = 0;

    static ProcessFigures now();
};
