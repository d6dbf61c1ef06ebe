#pragma once
// What a drop, a paste or a typed text names that the player may add:
// local files and folders, http, https and ftp links, and CDs with their
// tracks. Every other kind of link is left out.

#include <QStringList>

class QMimeData;

// A drop: file managers' files and folders, browsers' links (as URLs or as
// plain text, one a line), cdda:// addresses.
QStringList DroppedNames(const QMimeData& mime);

// Text typed or pasted as addresses: each line one address, blanks around
// it trimmed, blank lines skipped.
struct TypedAddresses {
    QStringList names;
    int refused = 0;       // lines of another scheme, or no address at all
    bool tooLong = false;  // nothing is read from a text this long
};

// Past this many characters a text is not an address list.
inline constexpr qsizetype kAddressTextLimit = 64 * 1024;

// http, https and ftp with a host, cdda addresses, and file addresses of
// this machine (as the files they name).
TypedAddresses AddressesInText(const QString& text);
// The clipboard's URL list, else its text, read as above.
TypedAddresses PastedAddresses(const QMimeData& mime);
