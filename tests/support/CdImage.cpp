/*
 * Writes a small CD image for tests: raw sectors in disc.bin, a cue sheet that describes them and
 * a .cda record for each audio track. writeCdImage walks the tracks once, and its running start
 * sector feeds both the cue index and the record, so the files agree on positions.
 */
#include "CdImage.h"

#include <cmath>
#include <cstdio>

#include "TestFiles.h"

namespace testing_support {

namespace {

// Each frame is two 16-bit samples, 4 bytes, so a sector has 2352 bytes and 75 sectors make one
// second at 44100 Hz.
constexpr int kSectorFrames = 588;

void put16(std::string& out, unsigned v)
{
    out += char(v & 0xff);
    out += char((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

void putMsf(std::string& out, uint32_t sectors)
{
    // Order is frame, second, minute, zero: 150 sectors give 0, 2, 0, 0.
    out += char(sectors % 75);
    out += char(sectors / 75 % 60);
    out += char(sectors / 75 / 60);
    out += char(0);
}

}  // namespace

std::string cdaRecord(int track, uint32_t start, uint32_t length)
{
    std::string r = "RIFF";
    // Counts the bytes after this field: 8 of names, 4 for the next size and 24 of track data.
    put32(r, 36);
    r += "CDDAfmt ";
    put32(r, 24);
    put16(r, 1);
    put16(r, unsigned(track));
    put32(r, 0x1234abcd);
    put32(r, start);
    put32(r, length);
    putMsf(r, start + 150);  // MSF counts the two-second lead-in
    putMsf(r, length);
    return r;
}

std::string cdaPath(const std::string& folder, int track)
{
    char name[16];
    std::snprintf(name, sizeof name, "Track%02d.cda", track);
    return folder + "/" + name;
}

int16_t cdSample(const CdTrack& track, int frame)
{
    // Amplitude must stay within -1 to 1, or the result leaves the 16-bit range.
    return int16_t(std::lround(32767 * track.amplitude * std::sin(2 * M_PI * track.hz * frame / 44100)));
}

std::string writeCdImage(const std::string& folder, const std::vector<CdTrack>& tracks, const CdDiscText& disc)
{
    std::string bin;
    std::string cue;
    if (!disc.performer.empty())
        cue += "PERFORMER \"" + disc.performer + "\"\n";
    if (!disc.title.empty())
        cue += "TITLE \"" + disc.title + "\"\n";
    cue += "FILE \"disc.bin\" BINARY\n";
    uint32_t start = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
        const CdTrack& k = tracks[t];
        char line[96];
        std::snprintf(line, sizeof line, "  TRACK %02zu %s\n", t + 1, k.data ? "MODE1/2352" : "AUDIO");
        cue += line;
        if (!k.title.empty())
            cue += "    TITLE \"" + k.title + "\"\n";
        if (!k.performer.empty())
            cue += "    PERFORMER \"" + k.performer + "\"\n";
        std::snprintf(line, sizeof line, "    INDEX 01 %02u:%02u:%02u\n", start / 75 / 60, start / 75 % 60, start % 75);
        cue += line;
        if (k.data) {
            // A data track is all zeros and gets no .cda file, yet still uses up its track number
            // and sectors.
            bin.append(size_t(k.sectors) * kSectorFrames * 4, '\0');
        } else {
            for (int i = 0; i < k.sectors * kSectorFrames; ++i) {
                const auto sample = unsigned(uint16_t(cdSample(k, i)));
                put16(bin, sample);
                // The same sample goes to left and right.
                put16(bin, sample);
            }
            writeFile(cdaPath(folder, int(t + 1)), cdaRecord(int(t + 1), start, uint32_t(k.sectors)));
        }
        start += uint32_t(k.sectors);
    }
    writeFile(folder + "/disc.bin", bin);
    writeFile(folder + "/disc.cue", cue);
    return folder + "/disc.cue";
}

}  // namespace testing_support
