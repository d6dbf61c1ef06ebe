#pragma once
// What a device's name may be, for the library and the device modules
// alike (a module calls nothing of the program, so this is inline).

#include <cstddef>
#include <cstdint>
#include <string>

namespace snd {

// A device name longer than this is no device's (a sound server's are far
// shorter) and is refused.
inline constexpr size_t kMaxOutputDeviceName = 1024;

// A name that some device could have: not empty, not too long, valid UTF-8
// with no control characters.
inline bool IsOutputDeviceName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxOutputDeviceName)
        return false;
    static constexpr uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
    for (size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7f)
                return false;
            ++i;
            continue;
        }
        // A whole UTF-8 sequence in its shortest form: no surrogate, no C1
        // control, nothing past U+10FFFF.
        const int more = c >= 0xc2 && c <= 0xdf ? 1 : c >= 0xe0 && c <= 0xef ? 2 : c >= 0xf0 && c <= 0xf4 ? 3 : 0;
        if (more == 0 || name.size() - i <= size_t(more))
            return false;
        uint32_t code = c & (0x3fu >> more);
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(name[i + size_t(k)]);
            if ((d & 0xc0) != 0x80)
                return false;
            code = code << 6 | (d & 0x3fu);
        }
        if (code < kLeast[more] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) || code < 0xa0)
            return false;
        i += size_t(more) + 1;
    }
    return true;
}

}  // namespace snd
