#pragma once
// The entries of one folder that match a mask, in the order the original
// platform's file system lists them: "." and ".." first, then the names
// compared after upper-casing each UTF-16 unit ("_z" after "C"). Names are read whole when the listing opens; the
// details of each entry are read as it is handed out.

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "base/UniqueFd.h"
#include "search/FindData.h"

class TFolderListing {
public:
    // Full: every entry with all its details. FoldersOnly: an entry the
    // listing already knows to be no folder (nor a link) comes with its name
    // and kind only, for a caller that looks for folders; it saves reading
    // the details of every file.
    enum class Details { Full, FoldersOnly };

    // path: a folder, '/' and a mask ("/music/*.*"); a path without '/' is a
    // mask in the current folder, "/*.*" lists the root.
    explicit TFolderListing(const QString& path, Details details = Details::Full);

    // False when the folder cannot be listed or nothing in it matches: the
    // listing then hands out nothing.
    bool opened() const { return !FNames.empty(); }

    // Fills the next entry; false at the end.
    bool next(TFindData& data);

    // After the end: 0, or the system's error number when reading the folder
    // failed part way.
    int error() const { return FError; }

    ~TFolderListing();

private:
    struct Name {
        QByteArray bytes;
        QString text;
        QString key;         // upper-cased unit by unit: the listing's order
        unsigned char type;  // the listing's own d_type guess
    };
    struct WriteAccess;
    void fill(const Name& name, TFindData& data);

    UniqueFd FFolder;
    Details FDetails;
    std::unique_ptr<WriteAccess> FAccess;  // found out at the first entry that needs it
    std::vector<Name> FNames;
    size_t FNext = 0;
    int FError = 0;
};
