/*
 * Opens a local file and serves reads and seeks straight from its descriptor, which the object
 * owns from construction until its destructor closes it. The size is taken once, at opening, and
 * both the read limit and the file positions answer from it. The path is kept so that reopen() can
 * give a second reader a descriptor and position of its own.
 */
#include "engine/sound/bytes/FileStream.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/sound/SoundConstants.h"

namespace snd {

std::unique_ptr<FileStream> FileStream::open(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // fstat asks about the descriptor already open, so the file checked is the file read, even if
    // the path is replaced meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<FileStream>(new FileStream(fd, int64_t(st.st_size), path));
}

FileStream::FileStream(int fd, int64_t size, std::string path) : FFd(fd), FSize(size), FPath(std::move(path)) {}

FileStream::~FileStream()
{
    ::close(FFd);
}

int FileStream::read(uint8_t* buffer, int size)
{
    for (;;) {
        const ssize_t got = ::read(FFd, buffer, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        return int(got);
    }
}

int64_t FileStream::seek(int64_t offset, int whence)
{
    return int64_t(::lseek(FFd, off_t(offset), whence));
}

int64_t FileStream::filePosition(uint32_t mode) const
{
    return (mode == FILEPOS_DOWNLOAD || mode == FILEPOS_END) ? FSize : -1;
}

std::unique_ptr<ByteStream> FileStream::reopen() const
{
    return open(FPath);
}

bool FileStream::readAll(std::string& out, int64_t limit)
{
    if (FSize > limit || seek(0, SEEK_SET) != 0)
        return false;
    out.resize(size_t(FSize));
    size_t done = 0;
    // A read may return less than asked, so pieces are joined: 2.5 MiB takes at least three rounds
    // of at most 1 MiB.
    while (done < out.size()) {
        const int got =
            read(reinterpret_cast<uint8_t*>(out.data()) + done, int(std::min<size_t>(out.size() - done, 1 << 20)));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    out.resize(done);
    return true;
}

}  // namespace snd
