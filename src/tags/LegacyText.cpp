#include "LegacyText.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

namespace tags {

namespace {

// A whole field converted, or nothing when from cannot decode all of it.
std::optional<std::string> convert(const std::string& bytes, const char* from)
{
    iconv_t cd = ::iconv_open("UTF-8", from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string out(bytes.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const size_t done = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    ::iconv_close(cd);
    if (done == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - toLeft);
    return out;
}

// Windows-1252 decodes every byte: the five it leaves unassigned are taken
// as the C1 controls Latin-1 has there.
std::string fromWindows1252(const std::string& bytes)
{
    static const char16_t c1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const unsigned char b : bytes) {
        const char32_t c = b >= 0x80 && b < 0xA0 ? c1[b - 0x80] : b;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Of the double-byte characters in CP932 bytes, how many are kana, common
// (level 1) kanji or full-width letters and signs, against all of them:
// Japanese is mostly those; Latin-1 text read as CP932 gives rare kanji,
// unassigned codes and half-width kana.
bool looksLikeJapanese(const std::string& bytes)
{
    int pairs = 0;
    int common = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char b = (unsigned char)bytes[i];
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (!lead)
            continue;
        if (i + 1 >= bytes.size())
            return false;
        const unsigned char t = (unsigned char)bytes[++i];
        if (t < 0x40 || t == 0x7F || t > 0xFC)
            return false;
        ++pairs;
        const unsigned code = unsigned(b) << 8 | t;
        // 0x8140..0x84BE signs, letters, kana, Greek, Cyrillic, box lines;
        // 0x889F..0x9872 level 1 kanji.
        if ((code >= 0x8140 && code <= 0x84BE) || (code >= 0x889F && code <= 0x9872))
            ++common;
    }
    return pairs > 0 && common * 4 >= pairs * 3;
}

// What uchardet names that is more than a guess among Latin scripts: its
// single-byte European answers for a few accented letters are noise.
bool trustedCharset(const std::string& name)
{
    static const char* const trusted[] = {"SHIFT_JIS", "EUC-JP",   "ISO-2022-JP", "GB18030",  "BIG5",
                                          "EUC-KR",    "EUC-TW",   "UHC",         "WINDOWS-1251", "KOI8-R",
                                          "IBM866",    "ISO-8859-5", "WINDOWS-1253", "ISO-8859-7", "WINDOWS-1255",
                                          "ISO-8859-8", "TIS-620", "WINDOWS-1256"};
    return std::any_of(std::begin(trusted), std::end(trusted), [&](const char* t) { return name == t; });
}

std::string detect(const std::string& joined)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                            uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), joined.data(), joined.size()) != 0)
        return {};
    uchardet_data_end(detector.get());
    const char* name = uchardet_get_charset(detector.get());
    return name ? name : "";
}

}  // namespace

bool IsUtf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t c = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = c << 6 | (p[i + k] & 0x3F);
        }
        if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::vector<std::string> DecodeLegacyText(const std::vector<std::string>& fields)
{
    std::string joined;
    for (const std::string& field : fields) {
        if (!IsUtf8(field))
            joined += field + '\n';
    }
    if (joined.empty())
        return fields;
    std::string charset = detect(joined);
    if (charset == "SHIFT_JIS")
        charset = "CP932";  // the Windows form, which every Japanese tagger wrote
    else if (!trustedCharset(charset))
        charset = looksLikeJapanese(joined) ? "CP932" : "";

    std::vector<std::string> out;
    out.reserve(fields.size());
    for (const std::string& field : fields) {
        std::optional<std::string> text;
        if (IsUtf8(field))
            text = field;
        else if (!charset.empty())
            text = convert(field, charset.c_str());
        out.push_back(text ? *text : fromWindows1252(field));
    }
    return out;
}

}  // namespace tags
