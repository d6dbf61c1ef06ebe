#include "search/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "base/FileNameCodec.h"
#include "search/FileTimes.h"
#include "search/WildcardMask.h"

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// What one entry leads to; birth time where the file system keeps one.
struct EntryStat {
    mode_t mode = 0;
    uint64_t size = 0;
    timespec access{}, write{}, birth{};
    bool hasBirth = false;
    uint64_t device = 0, inode = 0;
};

std::atomic<bool> gStatxWorks{true};

bool statEntry(int folder, const char* name, int flags, EntryStat& out)
{
    if (gStatxWorks.load(std::memory_order_relaxed)) {
        struct statx sx {};
        if (::statx(folder, name, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
            out.mode = sx.stx_mode;
            out.size = sx.stx_size;
            out.access = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
            out.write = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
            out.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
            out.birth = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
            out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);  // as stat() gives it
            out.inode = sx.stx_ino;
            return true;
        }
        if (errno != ENOSYS)
            return false;
        gStatxWorks.store(false, std::memory_order_relaxed);  // an old kernel or a filter
    }
    struct stat st {};
    if (::fstatat(folder, name, &st, flags | AT_NO_AUTOMOUNT) != 0)
        return false;
    out.mode = st.st_mode;
    out.size = uint64_t(st.st_size);
    out.access = st.st_atim;
    out.write = st.st_mtim;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    return true;
}

bool isDotName(const QByteArray& name)
{
    return name == "." || name == "..";
}

}  // namespace

TFolderListing::TFolderListing(const QString& path)
    : FFolder([&path] {
          const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
          const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
          return ::open(EncodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }())
{
    if (!FFolder.valid())
        return;
    const int copy = ::dup(FFolder.get());
    if (copy < 0)
        return;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return;
    }
    const TWildcardMask mask(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            FError = errno;
            break;
        }
        Name name{QByteArray(entry->d_name), QString(), QString(), entry->d_type};
        name.text = DecodeFileName(name.bytes);
        if (!mask.matches(name.text))
            continue;
        name.key = name.text;
        for (QChar& c : name.key)
            c = QChar(QChar::toUpper(c.unicode()));
        FNames.push_back(std::move(name));
    }
    std::sort(FNames.begin(), FNames.end(), [](const Name& a, const Name& b) {
        const bool aDots = isDotName(a.bytes);
        const bool bDots = isDotName(b.bytes);
        if (aDots || bDots)
            return aDots && (!bDots || a.bytes.size() < b.bytes.size());
        const int order = QString::compare(a.key, b.key, Qt::CaseSensitive);
        return order != 0 ? order < 0 : a.bytes < b.bytes;
    });
}

bool TFolderListing::next(TFindData& data)
{
    if (FNext >= FNames.size())
        return false;
    fill(FNames[FNext++], data);
    return true;
}

void TFolderListing::fill(const Name& name, TFindData& data) const
{
    data = TFindData();
    data.cFileName = name.text;
    const char* bytes = name.bytes.constData();
    EntryStat st;
    const bool found = statEntry(FFolder.get(), bytes, 0, st)
                       || statEntry(FFolder.get(), bytes, AT_SYMLINK_NOFOLLOW, st);  // a dangling link
    if (found) {
        const bool folder = S_ISDIR(st.mode);
        if (folder)
            data.dwFileAttributes |= TFindData::Directory;
        else if (!S_ISREG(st.mode))
            data.dwFileAttributes |= TFindData::System;
        const uint64_t size = folder ? 0 : st.size;
        data.nFileSizeHigh = uint32_t(size >> 32);
        data.nFileSizeLow = uint32_t(size);
        data.ftLastWriteTime = FileTimeFromTimespec(st.write);
        data.ftLastAccessTime = FileTimeFromTimespec(st.access);
        data.ftCreationTime = st.hasBirth ? FileTimeFromTimespec(st.birth) : 0;
        data.device = st.device;
        data.inode = st.inode;
    } else if (name.type == DT_DIR) {
        data.dwFileAttributes |= TFindData::Directory;  // listed, but its details are hidden from us
    } else if (name.type != DT_REG && name.type != DT_UNKNOWN) {
        data.dwFileAttributes |= TFindData::System;
    }
    if (::faccessat(FFolder.get(), bytes, W_OK, AT_EACCESS) != 0)
        data.dwFileAttributes |= TFindData::ReadOnly;
    if (bytes[0] == '.')
        data.dwFileAttributes |= TFindData::Hidden;
}
