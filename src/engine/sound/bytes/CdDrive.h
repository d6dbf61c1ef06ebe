#pragma once
// CD drives and the discs in them: opening a drive (or a cue/bin, toc or
// nrg image standing in for one) and reading a disc's table of contents
// with its CD-Text. Any thread; each call opens the drive on its own, and
// may take seconds on a real drive that has to spin up first.

#include <cstdint>
#include <string>
#include <vector>

struct _CdIo;

namespace snd {

struct CdTrackInfo {
    int number = 0;
    bool audio = false;
    int32_t sectors = 0;    // 75 to a second
    std::string performer;  // CD-Text as the disc holds it; empty when none
    std::string title;
};

struct CdDiscInfo {
    std::string drive;      // the device or image read, the default drive resolved
    std::string performer;  // of the whole disc
    std::string title;
    std::vector<CdTrackInfo> tracks;  // in the disc's order
};

// device: a block device, or a regular file named .cue, .toc or .nrg;
// empty for the default drive. Anything else is never opened, nor a sheet
// that names for its data (or CD-Text) what is no regular file, so no path
// can make the drive library block on a pipe or read some other device.
// nullptr when there is no such drive or no disc in it. Free with
// cdio_destroy.
_CdIo* openCdDrive(const std::string& device);

// Where a track of the disc in cd lies: its first sector and how many;
// false when the disc has no such track.
bool cdTrackSpan(_CdIo* cd, int track, int32_t& first, int32_t& sectors);

// The disc in the drive: false when there is no drive or no disc.
bool readCdDisc(const std::string& device, CdDiscInfo& disc);

}  // namespace snd
