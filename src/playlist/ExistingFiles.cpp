#include "ExistingFiles.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CaseFoldedPaths.h"
#include "base/FileNameCodec.h"
#include "base/PathRules.h"

ExistingFiles::ExistingFiles() = default;
ExistingFiles::~ExistingFiles() = default;

bool ExistingFiles::statIsFile(const QString& path)
{
    struct stat st {};
    return ::stat(EncodeFileName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void ExistingFiles::list(const QString& folder, Folder& into)
{
    const QByteArray name = EncodeFileName(folder.isEmpty() ? QStringLiteral(".") : folder);
    // A folder we may read but not pass through holds no file we could open;
    // stat() says so, the listing would not.
    if (::access(name.constData(), X_OK) != 0) {
        // No file lies in a folder that is not there: stat() would fail too.
        into.listed = errno == ENOENT || errno == ENOTDIR;
        return;
    }
    DIR* dir = ::opendir(name.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_REG)
            into.files.insert(QByteArray(entry->d_name));
        else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
            into.unsure.insert(QByteArray(entry->d_name));
    }
    ::closedir(dir);
    into.listed = true;
}

bool ExistingFiles::isFile(const QString& path)
{
    // No name on disk holds a NUL; stat() would see only the text before it.
    if (path.contains(QChar(0)))
        return false;
    const QString folderName = ExtractFilePath(path);
    // Entries of one folder tend to stand together.
    if (!FLast || folderName != FLastName) {
        FLast = &FFolders[folderName];
        FLastName = folderName;
    }
    Folder& folder = *FLast;
    if (!folder.listed && ++folder.asked == kListAfter)
        list(folderName, folder);
    if (!folder.listed)
        return statIsFile(path);
    const QByteArray name = EncodeFileName(ExtractFileName(path));
    if (folder.files.contains(name))
        return true;
    return folder.unsure.contains(name) && statIsFile(path);
}

QString ExistingFiles::findFile(const QString& path)
{
    if (isFile(path))
        return path;
    if (!FCaseFolded)
        FCaseFolded = std::make_unique<CaseFoldedPaths>();
    const QByteArray real = FCaseFolded->findFile(EncodeFileName(path));
    return real.isEmpty() ? QString() : DecodeFileName(real);
}
