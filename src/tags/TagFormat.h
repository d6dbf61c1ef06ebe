#pragma once
// What kind of file holds the tags, told from its bytes: an extension may
// lie. Also marks where its pictures lie, so that TagFile lets TagLib read
// them whole.

#include <cstdint>

namespace tags {

class TagFile;

enum class TagFormat {
    None,
    Mpeg,  // MPEG audio, ID3v2 at the start, ID3v1 and APE at the end
    Flac,
    OggVorbis,
    OggOpus,
    OggFlac,
    Mp4,
    Ape,
    WavPack,
    Musepack,
    Wav,
    Aiff,
    Asf,
    Mod,
    S3m,
    It,
    Xm,
};

TagFormat SniffFormat(TagFile& file);

// The ID3v2 tag at the start of an MPEG or FLAC file, and FLAC's picture
// blocks (a walk over at most kMaxFlacBlocks block headers).
void MarkPictureRegions(TagFile& file, TagFormat format);

inline constexpr int kMaxFlacBlocks = 256;

// The size of an ID3v2 tag at offset 0 (header, body, footer), 0 for none.
int64_t Id3v2Size(TagFile& file);

}  // namespace tags
