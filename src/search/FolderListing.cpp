/*
 * Lists the entries of one folder whose names match a mask and fills a find-data record for each.
 * The constructor opens the folder, then reads, filters and sorts the names in one pass. next()
 * walks that fixed list and has fill() look up the details relative to the folder descriptor,
 * which stays open for this. Details are therefore as fresh as the moment of hand-out, while the
 * set of names is as old as the listing. The rights needed for the read-only flag are gathered
 * once and shared by the entries.
 */
#include "search/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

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
    uid_t uid = 0;
    gid_t gid = 0;
    uint64_t size = 0;
    timespec access{}, write{}, birth{};
    bool hasBirth = false;
    bool immutable = false;
    uint64_t device = 0, inode = 0;
};

// Starts true and can only turn false. A thread that still reads the old value merely tries statx
// once more, so relaxed ordering is enough.
std::atomic<bool> gStatxWorks{true};

// Fills out through statx, or through fstatat once statx has proved missing. Any other statx error
// is final for this entry, with errno left set. The fallback leaves hasBirth and immutable false,
// since struct stat carries neither.
bool statEntry(int folder, const char* name, int flags, EntryStat& out)
{
    if (gStatxWorks.load(std::memory_order_relaxed)) {
        struct statx sx {};
        if (::statx(folder, name, flags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
            out.mode = sx.stx_mode;
            out.uid = sx.stx_uid;
            out.gid = sx.stx_gid;
            out.size = sx.stx_size;
            out.access = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
            out.write = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
            out.hasBirth = (sx.stx_mask & STATX_BTIME) != 0;
            out.birth = {sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
            // The attributes mask tells which bits the file system reports at all; the flag counts
            // only when it is both reported and set.
            out.immutable = (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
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
    out.uid = st.st_uid;
    out.gid = st.st_gid;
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

bool mayOverrideFileRights()
{
    // Pid 0 means the calling thread. Version 3 of the call writes two 32-bit halves, hence the
    // array of two; CAP_DAC_OVERRIDE is below 32 and so sits in the first.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    return ::syscall(SYS_capget, &header, data) == 0 && (data[0].effective & (1u << CAP_DAC_OVERRIDE)) != 0;
}

}  // namespace

// What decides whether we may write in this folder, found out once.
struct TFolderListing::WriteAccess {
    explicit WriteAccess(int folder)
    {
        struct statvfs fs {};
        readOnlyMount = ::fstatvfs(folder, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
        override = mayOverrideFileRights();
        user = ::geteuid();
        group = ::getegid();
        // The first call, with size 0, only returns the count. The second returns how many it
        // wrote, or -1, which the max turns into an empty list.
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            groups.resize(size_t(count));
            groups.resize(size_t(std::max(0, ::getgroups(count, groups.data()))));
        }
    }
    bool inGroup(gid_t gid) const
    {
        return gid == group || std::find(groups.begin(), groups.end(), gid) != groups.end();
    }

    bool readOnlyMount = false;
    bool override = false;
    uid_t user = 0;
    gid_t group = 0;
    std::vector<gid_t> groups;
};

TFolderListing::TFolderListing(const QString& path, Details details)
    : FFolder([&path] {
          const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
          const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
          return ::open(EncodeFileName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      }()),
      FDetails(details)
{
    if (!FFolder.valid())
        return;
    // closedir() also closes the descriptor it was given. Reading through a duplicate keeps
    // FFolder open for the lookups in fill(); once fdopendir succeeds, the stream owns the copy,
    // and until then it must be closed by hand.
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
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Only clearing it before each call lets the null case below tell 0 from a real error.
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
        // Units are converted one for one, so the key keeps the length of the name. '_' is 0x5F,
        // after 'C' (0x43) but before 'c' (0x63), so without this step "_z" would sort ahead of
        // "c".
        for (QChar& c : name.key)
            c = QChar(QChar::toUpper(c.unicode()));
        FNames.push_back(std::move(name));
    }
    std::sort(FNames.begin(), FNames.end(), [](const Name& a, const Name& b) {
        const bool aDots = isDotName(a.bytes);
        const bool bDots = isDotName(b.bytes);
        // "." goes before ".." because it is shorter. Comparing one of them with itself gives
        // false, as std::sort requires.
        if (aDots || bDots)
            return aDots && (!bDots || a.bytes.size() < b.bytes.size());
        const int order = QString::compare(a.key, b.key, Qt::CaseSensitive);
        // "a" and "A" share a key; the raw bytes break the tie, so the result does not depend on
        // the order readdir gave.
        return order != 0 ? order < 0 : a.bytes < b.bytes;
    });
}

// Defined here, where WriteAccess is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
TFolderListing::~TFolderListing() = default;

bool TFolderListing::next(TFindData& data)
{
    if (FNext >= FNames.size())
        return false;
    fill(FNames[FNext++], data);
    return true;
}

void TFolderListing::fill(const Name& name, TFindData& data)
{
    data = TFindData();
    data.cFileName = name.text;
    const char* bytes = name.bytes.constData();
    if (bytes[0] == '.')
        data.dwFileAttributes |= TFindData::kHidden;
    // A link may lead to a folder, and DT_UNKNOWN means the file system did not say, so both still
    // need a lookup.
    const bool knownNoFolder = name.type != DT_DIR && name.type != DT_LNK && name.type != DT_UNKNOWN;
    if (FDetails == Details::FoldersOnly && knownNoFolder) {
        if (name.type != DT_REG)
            data.dwFileAttributes |= TFindData::kSystem;
        return;
    }

    EntryStat st;
    // Follows a link first, so a link to a folder counts as a folder. If that fails, the second
    // call describes the link itself, which is neither folder nor regular file: it ends up as
    // system, and as read-only because followed is false.
    const bool followed = statEntry(FFolder.get(), bytes, 0, st);
    const bool found = followed || statEntry(FFolder.get(), bytes, AT_SYMLINK_NOFOLLOW, st);  // a dangling link
    if (!found) {
        // Listed, but its details are hidden from us.
        if (name.type == DT_DIR)
            data.dwFileAttributes |= TFindData::kDirectory;
        else if (name.type != DT_REG && name.type != DT_UNKNOWN)
            data.dwFileAttributes |= TFindData::kSystem;
        data.dwFileAttributes |= TFindData::kReadOnly;
        return;
    }
    const bool folder = S_ISDIR(st.mode);
    if (folder)
        data.dwFileAttributes |= TFindData::kDirectory;
    else if (!S_ISREG(st.mode))
        data.dwFileAttributes |= TFindData::kSystem;
    const uint64_t size = folder ? 0 : st.size;
    // The size is split into two 32-bit halves: 5 GiB, 0x140000000, gives high 1 and low
    // 0x40000000.
    data.nFileSizeHigh = uint32_t(size >> 32);
    data.nFileSizeLow = uint32_t(size);
    data.ftLastWriteTime = FileTimeFromTimespec(st.write);
    data.ftLastAccessTime = FileTimeFromTimespec(st.access);
    data.ftCreationTime = st.hasBirth ? FileTimeFromTimespec(st.birth) : 0;
    data.device = st.device;
    data.inode = st.inode;

    // Read-only: not writable by us. Decided from the permission bits, the
    // mount and our rights without a further call for each entry; only an
    // entry that looks read-only is asked about exactly (access lists).
    if (!FAccess)
        FAccess = std::make_unique<WriteAccess>(FFolder.get());
    bool readOnly = !followed || FAccess->readOnlyMount || st.immutable;
    if (!readOnly && !FAccess->override) {
        // Only one class of bits applies, as in the kernel: the owner's bit for the owner, even
        // where the group's would grant more. For mode 0644 owned by another user the chosen bit
        // is clear, so faccessat, asked with the effective ids, decides.
        const mode_t bit = st.uid == FAccess->user ? S_IWUSR : FAccess->inGroup(st.gid) ? S_IWGRP : S_IWOTH;
        readOnly = (st.mode & bit) == 0 && ::faccessat(FFolder.get(), bytes, W_OK, AT_EACCESS) != 0;
    }
    if (readOnly)
        data.dwFileAttributes |= TFindData::kReadOnly;
}
