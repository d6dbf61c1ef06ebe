#pragma once
// One entry of a folder listing, with the fields and attribute bits of the
// original platform's find record. Attributes on POSIX: directory = a folder
// (links followed), read-only = not writable by us, hidden = the name begins
// with '.', system = neither a regular file nor a folder, archive = never.

#include <cstdint>

#include <QString>

struct TFindData {
    static constexpr uint32_t kReadOnly = 0x01;
    static constexpr uint32_t kHidden = 0x02;
    static constexpr uint32_t kSystem = 0x04;
    static constexpr uint32_t kDirectory = 0x10;
    static constexpr uint32_t kArchive = 0x20;

    uint32_t dwFileAttributes = 0;
    uint64_t ftCreationTime = 0;  // 100 ns since 1601 UTC; 0 where none is kept
    uint64_t ftLastAccessTime = 0;
    uint64_t ftLastWriteTime = 0;
    uint32_t nFileSizeHigh = 0;
    uint32_t nFileSizeLow = 0;  // folders report size 0
    QString cFileName;          // the name without its folder, never cut

    // Identity of what the name leads to (links followed), so a folder
    // reached twice through links is entered once; 0 when unknown.
    uint64_t device = 0;
    uint64_t inode = 0;
};
