// The tag reader on any bytes, as every format it knows: it never fails
// hard, and what it gives is bounded UTF-8 and, for a cover, an image of a
// kind it knows within its size. The legacy text decoder on the same bytes
// gives UTF-8 for any of them.

#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "ScratchFolder.h"
#include "tags/CoverImage.h"
#include "tags/LegacyText.h"
#include "tags/TrackTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scratch = fuzzing::ScratchFolder::instance();
    const std::string path = scratch.write("track", data, size);
    for (const tags::CoverWanted cover : {tags::CoverWanted::Yes, tags::CoverWanted::No}) {
        const tags::TrackTags t = tags::ReadTrackTags(path, cover);
        for (const std::string* field : {&t.title, &t.artist, &t.album}) {
            FUZZ_CHECK(field->size() <= tags::kMaxFieldBytes);
            FUZZ_CHECK(tags::IsUtf8(*field));
        }
        FUZZ_CHECK(t.trackNumber >= 0 && t.lengthMs >= 0);
        FUZZ_CHECK(t.cover.size() <= tags::kMaxCoverBytes);
        if (cover == tags::CoverWanted::No)
            FUZZ_CHECK(t.cover.empty());
        if (!t.cover.empty())
            FUZZ_CHECK(tags::ImageKindOf(t.cover).mimeType == t.coverMimeType);
    }

    // Fields split at zero bytes, as a tag's fields end.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < size && fields.size() < 8; ++i) {
        if (data[i] == 0)
            fields.emplace_back();
        else if (fields.back().size() < tags::kMaxFieldBytes)
            fields.back() += char(data[i]);
    }
    const std::vector<std::string> decoded = tags::DecodeLegacyText(fields);
    FUZZ_CHECK(decoded.size() == fields.size());
    for (const std::string& text : decoded)
        FUZZ_CHECK(tags::IsUtf8(text));
    return 0;
}
