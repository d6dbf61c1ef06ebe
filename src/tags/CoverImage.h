#pragma once
// What a cover's bytes are, told from the bytes: the MIME type a tag gives
// is taken from no one.

#include <string_view>

namespace tags {

struct ImageKind {
    const char* mimeType = nullptr;  // null: no image we hand on
    const char* extension = nullptr;  // ".jpg", ".png", ...
};

ImageKind ImageKindOf(std::string_view bytes);

}  // namespace tags
