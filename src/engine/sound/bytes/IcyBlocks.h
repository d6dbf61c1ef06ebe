#pragma once
// Takes the metadata blocks out of an ICY body. A server asked for in-stream
// titles sends, after every `interval` bytes of sound, a length byte and that
// many 16-byte units of text ("StreamTitle='...';", padded with zeros). Not
// one byte of a block may reach a decoder: a block can fall in the middle of
// an MPEG frame.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace snd {

class IcyBlocks {
public:
    // A new response: 0 when it has no blocks.
    void reset(int64_t interval);

    // Splits a piece of the body: sound(const char*, size_t) for the sound,
    // block(std::string_view) for each whole block with text.
    template <class Sound, class Block>
    void feed(const char* data, size_t size, Sound&& sound, Block&& block);

    // The StreamTitle of a block; nullopt when it has none (an empty one
    // clears the title).
    static std::optional<std::string> streamTitle(std::string_view block);

private:
    enum class Part { Sound, Length, Text };
    int64_t FInterval = 0;
    int64_t FSoundLeft = 0;
    size_t FTextLeft = 0;
    Part FPart = Part::Sound;
    std::string FText;
};

namespace icy_detail {

// Nothing, or "Name='": where the next key begins.
inline bool startsKey(std::string_view rest)
{
    size_t i = 0;
    while (i < rest.size()
           && ((rest[i] >= 'A' && rest[i] <= 'Z') || (rest[i] >= 'a' && rest[i] <= 'z') || rest[i] == '_'))
        ++i;
    return rest.empty() || (i > 0 && rest.substr(i).starts_with("='"));
}

}  // namespace icy_detail

inline void IcyBlocks::reset(int64_t interval)
{
    FInterval = interval > 0 ? interval : 0;
    FSoundLeft = FInterval;
    FTextLeft = 0;
    FPart = Part::Sound;
    FText.clear();
}

inline std::optional<std::string> IcyBlocks::streamTitle(std::string_view block)
{
    const size_t zero = block.find('\0');
    if (zero != std::string_view::npos)
        block = block.substr(0, zero);
    constexpr std::string_view kKey = "StreamTitle='";
    const size_t at = block.find(kKey);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view value = block.substr(at + kKey.size());
    // Titles hold apostrophes and semicolons of their own ("Don't';Stop"):
    // the value ends at the "';" that ends the block or comes before the
    // next key, else at the last quote.
    for (size_t end = value.find("';"); end != std::string_view::npos; end = value.find("';", end + 1)) {
        if (icy_detail::startsKey(value.substr(end + 2)))
            return std::string(value.substr(0, end));
    }
    if (const size_t quote = value.rfind('\''); quote != std::string_view::npos)
        value = value.substr(0, quote);
    return std::string(value);
}

template <class Sound, class Block>
void IcyBlocks::feed(const char* data, size_t size, Sound&& sound, Block&& block)
{
    if (FInterval <= 0) {
        if (size > 0)
            sound(data, size);
        return;
    }
    size_t i = 0;
    while (i < size) {
        switch (FPart) {
        case Part::Sound: {
            const size_t n = size_t(std::min<int64_t>(FSoundLeft, int64_t(size - i)));
            sound(data + i, n);
            i += n;
            FSoundLeft -= int64_t(n);
            if (FSoundLeft == 0)
                FPart = Part::Length;
            break;
        }
        case Part::Length:
            FTextLeft = size_t(uint8_t(data[i++])) * 16;
            FText.clear();
            FPart = FTextLeft > 0 ? Part::Text : Part::Sound;
            FSoundLeft = FInterval;
            break;
        case Part::Text: {
            const size_t n = std::min(FTextLeft, size - i);
            FText.append(data + i, n);
            i += n;
            FTextLeft -= n;
            if (FTextLeft == 0) {
                block(std::string_view(FText));
                FPart = Part::Sound;
            }
            break;
        }
        }
    }
}

}  // namespace snd
