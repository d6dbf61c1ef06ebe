#pragma once
// Answers "does this path name a regular file?" for the many entries of one
// playlist. A folder asked about often is listed once, so a list of many
// tracks in a few folders costs a few directory reads instead of one stat per
// track. The answers are those stat() would give at the time of the listing;
// make one object per playlist read, so nothing goes stale.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

class CaseFoldedPaths;

class ExistingFiles {
public:
    // A folder is listed once this many of its names have been asked about.
    static constexpr int kListAfter = 16;

    ExistingFiles();
    ~ExistingFiles();

    // A folder, a device or a dangling link is no file.
    bool isFile(const QString& path);

    // The regular file path names: path itself when it is one, else the file
    // whose folders and name equal those of path ignoring ASCII case (see
    // CaseFoldedPaths), as they are on disk. Empty when there is none.
    QString findFile(const QString& path);

private:
    struct Folder {
        int asked = 0;
        bool listed = false;      // false also when the folder could not be listed
        QSet<QByteArray> files;   // names of regular files
        QSet<QByteArray> unsure;  // links and unknown kinds: ask stat()
    };

    static bool statIsFile(const QString& path);
    static void list(const QString& folder, Folder& into);

    // Nodes of a QHash move when it grows: hence the folder is looked up
    // again whenever another one is asked about.
    QHash<QString, Folder> FFolders;
    Folder* FLast = nullptr;
    QString FLastName;
    // Made at the first path that is not found as written.
    std::unique_ptr<CaseFoldedPaths> FCaseFolded;
};
