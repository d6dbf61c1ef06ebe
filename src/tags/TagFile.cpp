/*
 * Serves a regular file to TagLib through pread, with a limit on each block and a budget for the
 * whole. Regions must be marked before TagLib reads them, since readBlock looks up the limit for
 * the current position at each call. head goes round both limits and leaves position and count
 * alone, so telling the format uses up none of TagLib's budget.
 */
#include "TagFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tags {

TagFile::TagFile(const std::string& path) : FPath(path)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    // The open descriptor is examined, not the path, so the file tested is the one later read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    FFd = fd;
    FSize = st.st_size;
}

TagFile::~TagFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

std::string TagFile::head(size_t size, int64_t at)
{
    std::string bytes(size, '\0');
    size_t got = 0;
    while (FFd >= 0 && got < size) {
        const ssize_t n = ::pread(FFd, bytes.data() + got, size - got, off_t(at + int64_t(got)));
        if (n < 0 && errno == EINTR)
            continue;
        // An error ends the loop just as the end of the file does, and the bytes got so far are
        // returned.
        if (n <= 0)
            break;
        got += size_t(n);
    }
    bytes.resize(got);
    return bytes;
}

void TagFile::markLarge(int64_t begin, int64_t end)
{
    begin = std::max<int64_t>(begin, 0);
    // Clipping to the file keeps a false length from adding budget for bytes that are not there.
    end = std::min(end, FSize);
    if (end <= begin)
        return;
    FLarge.emplace_back(begin, end);
    // On a fresh file a 3 MiB region raises the budget from 2 to 5 MiB; two of 16 MiB would make
    // 34 and are held at 24.
    FBudget = std::min(kMaxBudget, FBudget + std::min<uint64_t>(uint64_t(end - begin), kLargeBlock));
}

TagLib::FileName TagFile::name() const
{
    return FPath.c_str();
}

TagLib::ByteVector TagFile::readBlock(unsigned long length)
{
    if (FFd < 0 || FAt < 0 || FAt >= FSize)
        return {};
    const uint64_t left = FBudget > FRead ? FBudget - FRead : 0;
    const bool large = std::any_of(FLarge.begin(), FLarge.end(),
                                   [this](const auto& r) { return FAt >= r.first && FAt < r.second; });
    // The tightest of four bounds wins. With a 2 MiB budget and 1.5 MiB already read, a request
    // for 1 MiB gets 0.5 MiB, and the next one an empty block.
    const uint64_t want =
        std::min<uint64_t>({uint64_t(length), large ? kLargeBlock : kSmallBlock, left, uint64_t(FSize - FAt)});
    TagLib::ByteVector block(static_cast<unsigned int>(want), '\0');
    uint64_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(FFd, block.data() + got, size_t(want - got), off_t(FAt + int64_t(got)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += uint64_t(n);
    }
    block.resize(static_cast<unsigned int>(got));
    FAt += int64_t(got);
    FRead += got;
    return block;
}

void TagFile::writeBlock(const TagLib::ByteVector&) {}

void TagFile::insert(const TagLib::ByteVector&, unsigned long, unsigned long) {}

void TagFile::removeBlock(unsigned long, unsigned long) {}

void TagFile::seek(long offset, Position p)
{
    int64_t base = 0;
    if (p == Current)
        base = FAt;
    else if (p == End)
        base = FSize;
    // A seek before the start stays where it was, as a file's would fail.
    const int64_t to = base + int64_t(offset);
    // A position past the end is kept, and readBlock then returns an empty block.
    if (to >= 0)
        FAt = to;
}

long TagFile::tell() const
{
    return long(FAt);
}

long TagFile::length()
{
    return long(FSize);
}

void TagFile::truncate(long) {}

}  // namespace tags
