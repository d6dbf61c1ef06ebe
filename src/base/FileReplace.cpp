#include "FileReplace.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileNameCodec.h"
#include "PathRules.h"
#include "UniqueFd.h"

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, size_t(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        left -= done;
    }
    return true;
}

const QByteArray kTemporarySuffix = QByteArrayLiteral(".tmp");

// Whether no process of that id is running here. A process we may not
// signal still runs.
bool processIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The process id in a temporary's name behind its prefix, 0 when there is
// none.
pid_t pidInTemporaryName(QByteArrayView rest)
{
    qint64 pid = 0;
    qsizetype i = 0;
    for (; i < rest.size() && rest.at(i) >= '0' && rest.at(i) <= '9' && i < 10; ++i)
        pid = pid * 10 + (rest.at(i) - '0');
    if (i == 0 || i >= rest.size() || rest.at(i) != '-' || pid > INT_MAX)
        return 0;
    return pid_t(pid);
}

// Removes the temporaries that saves of one file left when they were killed:
// ours (a regular file of our user, never followed through a link), named
// for that file, whose process is gone and which no save holds locked (a
// save holds its temporary locked while it writes it, even from another
// machine or another process-id space, where the id means nothing).
void removeStaleTemporaries(const QByteArray& folder, const QByteArray& prefix)
{
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name, qsizetype(std::strlen(entry->d_name)));
        if (!name.startsWith(prefix) || !name.endsWith(kTemporarySuffix))
            continue;
        const pid_t pid = pidInTemporaryName(name.sliced(prefix.size()));
        if (pid <= 0 || pid == ::getpid() || !processIsGone(pid))
            continue;
        struct stat named {};
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)
            || named.st_uid != me)
            continue;
        const UniqueFd file(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino)
            continue;
        // Shared: it needs only the right to read, and fails all the same
        // while a save holds its lock.
        if (::flock(file.get(), LOCK_SH | LOCK_NB) != 0)
            continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Whether the kernel's rule for links in shared sticky folders lets us
// follow a link of that owner in that folder: a link in a sticky,
// world-writable folder is followed only when we or the folder's owner
// own it.
bool mayFollowLink(const struct stat& folder, uid_t linkOwner)
{
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return linkOwner == ::geteuid() || linkOwner == folder.st_uid;
}

// The file a save writes: a symbolic link's target rather than the link,
// resolved a name at a time so that every link on the way is held to the
// kernel's rule, which a resolved path no longer lets it see. Empty when a
// link there may not be followed.
std::optional<QByteArray> saveTarget(const QByteArray& name)
{
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || !S_ISLNK(named.st_mode))
        return name;

    QByteArray resolved;
    if (!name.startsWith('/')) {
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            return std::nullopt;
        resolved = cwd;
        std::free(cwd);
    }
    QList<QByteArray> left = name.split('/');
    std::reverse(left.begin(), left.end());
    int links = 0;
    while (!left.isEmpty()) {
        const QByteArray part = left.takeLast();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            resolved.truncate(std::max<qsizetype>(0, resolved.lastIndexOf('/')));
            continue;
        }
        const QByteArray next = resolved + '/' + part;
        struct stat st {};
        if (::lstat(next.constData(), &st) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            // A dangling link is replaced, as a missing file is made.
            return name;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = next;
            continue;
        }
        struct stat folder {};
        if (++links > 40 || ::stat(resolved.isEmpty() ? "/" : resolved.constData(), &folder) != 0
            || !mayFollowLink(folder, st.st_uid))
            return std::nullopt;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(next.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            return std::nullopt;
        target.truncate(length);
        if (target.startsWith('/'))
            resolved.clear();
        QList<QByteArray> parts = target.split('/');
        std::reverse(parts.begin(), parts.end());
        left += parts;
    }
    return resolved.isEmpty() ? QByteArray("/") : resolved;
}

}  // namespace

bool ReplaceFile(const QString& path, const QByteArray& bytes)
{
    const std::optional<QByteArray> resolved = saveTarget(EncodeFileName(path));
    if (!resolved)
        return false;
    const QByteArray targetName = *resolved;
    const QString target = DecodeFileName(targetName);
    const QString folder = ExtractFilePath(target);

    struct stat old {};
    const bool hadOld = ::stat(targetName.constData(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode))
        return false;

    // Before writing: a disk that a killed save filled gets its room back.
    const QByteArray folderName = EncodeFileName(folder);
    const QByteArray prefix = EncodeFileName(TemporaryPrefix(target));
    removeStaleTemporaries(folderName, prefix);

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = folderName + prefix + QByteArray::number(qint64(::getpid())) + '-'
                   + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kTemporarySuffix;
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    UniqueFd file(fd);
    // Held until the rename is done (by a second descriptor, as the first is
    // closed before), so no other save takes it for one that a killed save
    // left. Where locks are not kept, the process id in the name still is.
    ::flock(file.get(), LOCK_EX | LOCK_NB);
    const UniqueFd lock(::fcntl(file.get(), F_DUPFD_CLOEXEC, 0));

    bool ok = true;
    if (hadOld) {
        // Keep the old file's rights (and owner, where we may).
        if (::fchown(file.get(), old.st_uid, old.st_gid) != 0) {
            // Only root may give a file away; the rights below still apply.
        }
        ok = ::fchmod(file.get(), old.st_mode & 07777) == 0;
    }
    ok = ok && writeAll(file.get(), bytes);
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    ok = ok && ::rename(tempName.constData(), targetName.constData()) == 0;
    if (!ok) {
        ::unlink(tempName.constData());
        return false;
    }

    // Make the rename itself durable; the new file is in place either way.
    const UniqueFd dir(::open(folderName.isEmpty() ? "." : folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return true;
}

QString TemporaryPrefix(const QString& fileName)
{
    // A hash stands for the file's name, which may be as long as a name can
    // be: with more around it, the temporary could not be made.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char c : EncodeFileName(ExtractFileName(fileName)))
        hash = (hash ^ quint8(c)) * 0x100000001b3ULL;
    return QStringLiteral(".quavix-%1-").arg(hash, 16, 16, QLatin1Char('0'));
}
