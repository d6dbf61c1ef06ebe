#pragma once
// Finds the file a path names on a system that ignores letter case: lists
// made there name Music/Artist/Song.MP3 for music/artist/song.mp3. Each part
// of the path is matched on its own: the name as written when it exists with
// the right kind (a folder inside the path, a regular file at its end), else
// the first of the names equal to it ignoring ASCII case, in byte order.
// Bytes outside ASCII are compared exactly. Byte order is fixed and total,
// unlike the order a folder lists in (that of its file system) or a locale's
// collation, so the same disk always gives the same choice.
//
// Every folder passed through is remembered with the real names of its parts,
// and a folder is listed at most once; make one object per playlist read.

#include <QByteArray>
#include <QHash>

#include <vector>

class CaseFoldedPaths {
public:
    // The path (file-name bytes) with each part as it is on disk; empty when
    // no regular file matches. A folder that cannot be listed holds no
    // match; a path too long to open names nothing.
    QByteArray findFile(const QByteArray& path);

private:
    struct Name {
        QByteArray bytes;
        unsigned char type;  // d_type of the listing
    };
    struct Folder {
        QByteArray name;  // as on disk; empty for the roots
        bool listed = false;
        bool readable = false;         // listed, and its names can be opened
        std::vector<Name> names;       // in folded order, case variants in byte order
        QHash<QByteArray, int> parts;  // part as written -> index of its folder, or kNoFolder
    };
    struct FoldedLess;
    static constexpr int kNoFolder = -1;
    enum class Kind { Folder, File };

    // The real name of part within the folder at realPath (which ends in
    // '/', or is empty for the current folder); empty when none.
    QByteArray matchPart(int folder, const QByteArray& realPath, const QByteArray& part, Kind kind);
    void list(Folder& folder, const QByteArray& realPath);

    // [0] is "/", [1] the current folder; indices, as the vector grows.
    std::vector<Folder> FFolders = std::vector<Folder>(2);
};
