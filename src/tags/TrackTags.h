#pragma once
// What a local file's tags say of its track, read with TagLib: ID3v1 and
// ID3v2 (MP3, also in FLAC, WAV and AIFF), Vorbis comments (Ogg Vorbis,
// Opus, FLAC), APE (Monkey's Audio, WavPack, Musepack, MP3), MP4 atoms, ASF
// and the song names of tracker modules. Legacy 8-bit text is told as
// LegacyText.h says. Bounded whatever the file says (TagFile.h): a read
// costs at most a few tens of megabytes and milliseconds. Plain C++; any
// thread, one read per call.

#include <cstdint>
#include <string>

namespace tags {

struct TrackTags {
    // UTF-8, each at most kMaxFieldBytes (cut at a character); empty when
    // the tags have none.
    std::string title;
    std::string artist;
    std::string album;
    int trackNumber = 0;  // 0: none
    int64_t lengthMs = 0;  // from the audio's headers; 0: not known
    // The front cover (else the first picture), when asked for: the image
    // bytes, and their type as told from them. Empty when none is embedded,
    // it is no image we know, or it is larger than kMaxCoverBytes.
    std::string coverMimeType;
    std::string cover;

    bool empty() const { return title.empty() && artist.empty() && album.empty() && trackNumber == 0 && lengthMs == 0; }
    bool operator==(const TrackTags&) const = default;
};

inline constexpr size_t kMaxFieldBytes = 1024;
inline constexpr size_t kMaxCoverBytes = 16u << 20;

enum class CoverWanted { No, Yes };

// Empty tags for a name that is no regular file, or no format TagLib reads.
TrackTags ReadTrackTags(const std::string& path, CoverWanted cover = CoverWanted::No);

// "Artist - Title" when the tags give both, else the empty text.
std::string ArtistDashTitle(const TrackTags& tags);

}  // namespace tags
