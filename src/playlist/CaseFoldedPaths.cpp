#include "CaseFoldedPaths.h"

#include <algorithm>
#include <climits>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned char folded(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

// <0, 0, >0 as a and b compare with ASCII letters folded to lower case.
int compareFolded(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Most bytes compared are equal (names share their beginnings).
        if (a[i] != b[i] && folded(a[i]) != folded(b[i]))
            return int(folded(a[i])) - int(folded(b[i]));
    }
    return int(a.size() > b.size()) - int(a.size() < b.size());
}

bool isKind(const QByteArray& path, bool folder)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    return folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

}  // namespace

struct CaseFoldedPaths::FoldedLess {
    bool operator()(const Name& a, const QByteArray& b) const { return compareFolded(a.bytes, b) < 0; }
    bool operator()(const QByteArray& a, const Name& b) const { return compareFolded(a, b.bytes) < 0; }
};

void CaseFoldedPaths::list(Folder& folder, const QByteArray& realPath)
{
    folder.listed = true;
    const QByteArray name = realPath.isEmpty() ? QByteArrayLiteral(".") : realPath;
    // Names in a folder we may read but not pass through cannot be opened.
    if (::access(name.constData(), X_OK) != 0)
        return;
    DIR* dir = ::opendir(name.constData());
    if (!dir)
        return;
    folder.readable = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes != "." && bytes != "..")
            folder.names.push_back({bytes, entry->d_type});
    }
    ::closedir(dir);
    // QByteArray compares as unsigned bytes.
    std::sort(folder.names.begin(), folder.names.end(), [](const Name& a, const Name& b) {
        const int d = compareFolded(a.bytes, b.bytes);
        return d != 0 ? d < 0 : a.bytes < b.bytes;
    });
}

QByteArray CaseFoldedPaths::matchPart(int folder, const QByteArray& realPath, const QByteArray& part, Kind kind)
{
    const bool wantFolder = kind == Kind::Folder;
    // A folder on the way is asked for as written first, so the folders
    // above a miss are not listed.
    if (wantFolder && isKind(realPath + part, true))
        return part;
    if (!FFolders[size_t(folder)].listed)
        list(FFolders[size_t(folder)], realPath);
    const Folder& listing = FFolders[size_t(folder)];
    if (!listing.readable)
        return wantFolder || !isKind(realPath + part, false) ? QByteArray() : part;

    const auto [first, last] = std::equal_range(listing.names.begin(), listing.names.end(), part, FoldedLess{});
    const auto fits = [&](const Name& name) {
        if (name.type == DT_DIR || name.type == DT_REG)
            return (name.type == DT_DIR) == wantFolder;
        return isKind(realPath + name.bytes, wantFolder);  // a link or an unknown kind
    };
    if (!wantFolder) {
        const auto exact = std::find_if(first, last, [&](const Name& name) { return name.bytes == part; });
        if (exact != last && fits(*exact))
            return part;
    }
    for (auto it = first; it != last; ++it) {
        if (it->bytes != part && fits(*it))
            return it->bytes;
    }
    return {};
}

QByteArray CaseFoldedPaths::findFile(const QByteArray& path)
{
    // Such a path cannot be opened, whatever its parts.
    if (path.isEmpty() || path.size() >= PATH_MAX || path.contains('\0'))
        return {};
    // Real names have the length of the parts they stand for (only ASCII
    // letters differ), so the real path is the written one with parts
    // overwritten, and its prefix is the real path of the folder reached.
    QByteArray real = path;
    int folder = path.startsWith('/') ? 0 : 1;
    qsizetype start = 0;
    for (;;) {
        while (start < real.size() && real[start] == '/')
            ++start;
        const qsizetype end = real.indexOf('/', start);
        if (end < 0) {
            const QByteArray part = path.mid(start);
            if (part.isEmpty())
                return {};
            const QByteArray name = matchPart(folder, real.left(start), part, Kind::File);
            if (name.isEmpty())
                return {};
            real.replace(start, name.size(), name);
            return real;
        }
        const QByteArray part = path.mid(start, end - start);
        int next = FFolders[size_t(folder)].parts.value(part, -2);
        if (next == -2) {
            const QByteArray name = matchPart(folder, real.left(start), part, Kind::Folder);
            // Parts written differently that stand for one folder share it,
            // so it is listed once.
            next = name.isEmpty() ? kNoFolder : FFolders[size_t(folder)].parts.value(name, -2);
            if (next == -2) {
                next = int(FFolders.size());
                FFolders.emplace_back().name = name;
                FFolders[size_t(folder)].parts.insert(name, next);
            }
            FFolders[size_t(folder)].parts.insert(part, next);
        }
        if (next == kNoFolder)
            return {};
        real.replace(start, part.size(), FFolders[size_t(next)].name);
        folder = next;
        start = end + 1;
    }
}
