/*
 * Keeps at most one cover picture on disk for the desktop to read by URL. Url() compares the bytes
 * with those last written, and for new ones removes the old file, writes another and remembers
 * bytes, path and URL together. After a failure these stay empty, so the same picture is tried
 * again on the next call.
 */
#include "app/MprisCover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/SingleInstance.h"
#include "tags/CoverImage.h"

namespace {

// Goes on after a short write and retries one interrupted by a signal; any other error, or a write
// of nothing, fails.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

}  // namespace

MprisCover::MprisCover(const QString& folder) : FFolder(folder)
{
    if (FFolder.isEmpty() && !qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = InstanceFolder();
        // Only the session's own folder: a temporary one would outlive us.
        if (runtime == qEnvironmentVariable("XDG_RUNTIME_DIR"))
            FFolder = runtime;
    }
}

MprisCover::~MprisCover()
{
    remove();
}

// Harmless to repeat: with no path there is nothing to unlink.
void MprisCover::remove()
{
    if (!FPath.isEmpty())
        ::unlink(QFile::encodeName(FPath).constData());
    FPath.clear();
    FUrl.clear();
    FImage.clear();
}

QString MprisCover::Url(const QByteArray& image)
{
    if (image == FImage && (!FPath.isEmpty() || image.isEmpty()))
        return FUrl;
    remove();
    const tags::ImageKind kind = tags::ImageKindOf(std::string_view(image.constData(), size_t(image.size())));
    // The old file is gone by now, so an empty or unknown picture leaves none behind.
    if (image.isEmpty() || !kind.extension || FFolder.isEmpty())
        return {};
    // A new name for each picture: the desktop keeps what it read of a URL.
    const QString path = QDir(FFolder).filePath(QStringLiteral("quavix-%1-cover-%2%3")
                                                    .arg(QCoreApplication::applicationPid())
                                                    .arg(++FNumber)
                                                    .arg(QLatin1String(kind.extension)));
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the open fail if the name exists, so no other file is overwritten.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    const bool written = writeAll(fd, image);
    // An error may show only at close, so that counts as a failed write and the partial file goes.
    if (::close(fd) != 0 || !written) {
        ::unlink(name.constData());
        return {};
    }
    FImage = image;
    FPath = path;
    FUrl = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return FUrl;
}
