/*
 * Tells a sound file's format from its content and marks where pictures may lie. SniffFormat and
 * MarkPictureRegions both begin with Id3v2Size, because an ID3v2 tag in front pushes the real
 * signature back by its own length. The bytes are fetched through TagFile::head, which leaves
 * TagLib's read position and count untouched.
 */
#include "TagFormat.h"

#include <string>
#include <string_view>

#include "TagFile.h"

namespace tags {

namespace {

bool startsWith(std::string_view bytes, std::string_view prefix, size_t at = 0)
{
    // The length test has to come first, as substr throws when at lies beyond the end.
    return bytes.size() >= at + prefix.size() && bytes.substr(at, prefix.size()) == prefix;
}

// An MPEG audio frame header: sync, a layer, a bit rate and a sample rate
// that are not reserved.
bool mpegFrameAt(std::string_view bytes, size_t at)
{
    if (bytes.size() < at + 4)
        return false;
    const auto b = [&](size_t i) { return (unsigned char)bytes[at + i]; };
    // The masks ask for eleven set sync bits and refuse the reserved version, layer and sample
    // rate and the invalid bit rate index 15. FF FB 90 00 passes; FF FF FF FF fails on its bit
    // rate.
    return b(0) == 0xFF && (b(1) & 0xE0) == 0xE0 && (b(1) & 0x18) != 0x08 && (b(1) & 0x06) != 0
           && (b(2) & 0xF0) != 0xF0 && (b(2) & 0x0C) != 0x0C;
}

bool isModSignature(std::string_view sig)
{
    static const char* const known[] = {"M.K.", "M!K!", "FLT4", "FLT8", "4CHN", "6CHN", "8CHN", "CD81", "OKTA", "OCTA"};
    for (const char* k : known) {
        if (sig == k)
            return true;
    }
    // "xxCH", "xxCN": ten to thirty-two channels.
    return sig.size() == 4 && sig[0] >= '0' && sig[0] <= '9' && sig[1] >= '0' && sig[1] <= '9'
           && (sig.substr(2) == "CH" || sig.substr(2) == "CN");
}

}  // namespace

int64_t Id3v2Size(TagFile& file)
{
    const std::string h = file.head(10);
    if (!startsWith(h, "ID3") || h.size() < 10)
        return 0;
    int64_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if ((unsigned char)h[size_t(i)] & 0x80)
            return 0;  // not syncsafe: no tag
        // Each byte carries seven bits: 00 00 02 01 is 2 * 128 + 1 = 257, which makes 267 with the
        // header and 277 with a footer.
        body = body << 7 | ((unsigned char)h[size_t(i)] & 0x7F);
    }
    const bool footer = ((unsigned char)h[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

TagFormat SniffFormat(TagFile& file)
{
    if (!file.isOpen())
        return TagFormat::None;
    const int64_t id3 = Id3v2Size(file);
    const std::string head = file.head(64, id3);
    if (startsWith(head, "fLaC"))
        return TagFormat::Flac;
    if (startsWith(head, "OggS")) {
        // The codec's name follows a page header of varying length, so it is searched for, not
        // expected at a fixed place.
        const std::string page = file.head(512, id3);
        if (page.find("OpusHead") != std::string::npos)
            return TagFormat::OggOpus;
        if (page.find("\x01vorbis") != std::string::npos)
            return TagFormat::OggVorbis;
        // The literal is split because F is a hex digit and would otherwise be taken into the
        // escape.
        if (page.find("\x7F" "FLAC") != std::string::npos)
            return TagFormat::OggFlac;
        return TagFormat::None;
    }
    if (startsWith(head, "ftyp", 4))
        return TagFormat::Mp4;
    if (startsWith(head, "MAC "))
        return TagFormat::Ape;
    if (startsWith(head, "wvpk"))
        return TagFormat::WavPack;
    if (startsWith(head, "MPCK") || startsWith(head, "MP+"))
        return TagFormat::Musepack;
    if (startsWith(head, "RIFF") && startsWith(head, "WAVE", 8))
        return TagFormat::Wav;
    if (startsWith(head, "FORM") && (startsWith(head, "AIFF", 8) || startsWith(head, "AIFC", 8)))
        return TagFormat::Aiff;
    if (startsWith(head, std::string_view("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8)))
        return TagFormat::Asf;
    if (startsWith(head, "IMPM"))
        return TagFormat::It;
    if (startsWith(head, "Extended Module: "))
        return TagFormat::Xm;
    // An ID3v2 tag alone counts as MPEG only after the signatures above have failed, since FLAC
    // and others may stand behind such a tag.
    if (id3 > 0 || mpegFrameAt(head, 0))
        return TagFormat::Mpeg;
    const std::string s3m = file.head(4, 44);
    if (s3m == "SCRM")
        return TagFormat::S3m;
    // Module signatures are tried before the scan below, whose loose four-byte pattern could turn
    // up by chance in sample data.
    if (isModSignature(file.head(4, 1080)))
        return TagFormat::Mod;
    // An MPEG stream cut anywhere: a frame soon after the start.
    const std::string more = file.head(4096);
    // Adding to at, not subtracting from the size, keeps a file shorter than four bytes from
    // wrapping round.
    for (size_t at = 0; at + 4 <= more.size(); ++at) {
        if (mpegFrameAt(more, at))
            return TagFormat::Mpeg;
    }
    return TagFormat::None;
}

void MarkPictureRegions(TagFile& file, TagFormat format)
{
    const int64_t id3 = Id3v2Size(file);
    // Without a tag id3 is 0, and markLarge ignores the empty region.
    if (format == TagFormat::Mpeg || format == TagFormat::Flac)
        file.markLarge(0, id3);
    if (format != TagFormat::Flac)
        return;
    // The metadata blocks start right after the four bytes of "fLaC". The count limit ends the
    // walk even if no block is flagged as the last.
    int64_t at = id3 + 4;
    for (int n = 0; n < kMaxFlacBlocks; ++n) {
        const std::string h = file.head(4, at);
        if (h.size() < 4)
            return;
        const int64_t length = int64_t((unsigned char)h[1]) << 16 | int64_t((unsigned char)h[2]) << 8
                               | int64_t((unsigned char)h[3]);
        // The low seven bits are the block type, 6 being a picture; the top bit, tested next,
        // flags the last block.
        if (((unsigned char)h[0] & 0x7F) == 6)
            file.markLarge(at + 4, at + 4 + length);
        if ((unsigned char)h[0] & 0x80)
            return;
        // The length leaves out the four header bytes: a block of 34 bytes puts the next header 38
        // further on.
        at += 4 + length;
    }
}

}  // namespace tags
