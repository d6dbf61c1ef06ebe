/*
 * Compares the leading bytes of a picture with known file signatures and answers with a fixed MIME
 * type and extension, or with null pointers when none fits.
 */
#include "CoverImage.h"

namespace tags {

ImageKind ImageKindOf(std::string_view b)
{
    const auto starts = [&](std::string_view sig, size_t at = 0) {
        return b.size() >= at + sig.size() && b.substr(at, sig.size()) == sig;
    };
    if (starts("\xFF\xD8\xFF"))
        return {"image/jpeg", ".jpg"};
    if (starts("\x89PNG\r\n\x1A\n"))
        return {"image/png", ".png"};
    if (starts("GIF87a") || starts("GIF89a"))
        return {"image/gif", ".gif"};
    if (starts("RIFF") && starts("WEBP", 8))
        return {"image/webp", ".webp"};
    // Two letters are weak evidence on their own, so a minimum length is asked for too.
    if (starts("BM") && b.size() > 26)
        return {"image/bmp", ".bmp"};
    return {};
}

}  // namespace tags
