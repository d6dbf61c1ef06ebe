#pragma once
// Addresses of audio CDs and their tracks, as the playlist keeps them:
//   cdda://              the disc in the default drive
//   cdda://sr1           the disc in /dev/sr1 (a drive under /dev, by name)
//   cdda:///dev/sr1      the same by its path: any drive, or a disc image
//   cdda://sr0/3         track 3 of a disc (cdda:///dev/sr0/3 alike)
// A path is percent-encoded as in a file:// URI. A track may also be
// named as desktop file systems name it ("cdda://sr0/Track%203.wav").

#include <optional>

#include <QString>

struct CdAddress {
    QString drive;  // a device path or image; empty for the default drive
    int track = 0;  // 1..99; 0 for the whole disc
    bool operator==(const CdAddress&) const = default;
};

// True when the text, trimmed, begins with "cdda://" in any letter case.
bool IsCdAddress(const QString& text);

// What a CD address names; none when the text is no CD address or names
// nothing (a track outside 1..99, a drive name with a character no device
// name has, anything after the track).
std::optional<CdAddress> ParseCdAddress(const QString& text);

// The address of a track (0: the whole disc) of a drive: one under /dev by
// its name, any other by its path. Parsing it gives drive and track back.
QString CdAddressOf(const QString& drive, int track);

// The title of a track that has no CD-Text: "Track 03".
QString CdTrackTitle(int track);
