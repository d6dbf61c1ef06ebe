#pragma once
// Text that a tag stores as "Latin-1" bytes (ID3v1 fields, ID3v2 frames of
// encoding 0) is in practice whatever the tagger's system used: UTF-8, or
// a legacy 8-bit or double-byte encoding such as Shift-JIS. The fields of
// one tag are told together, as one tagger wrote them all.

#include <string>
#include <vector>

namespace tags {

// Each field as UTF-8. A field that is valid UTF-8 (plain ASCII included)
// is taken as it is. The bytes of the others are told together by uchardet; as
// it rarely tells a few words of Shift-JIS, bytes that decode as CP932
// into mostly kana and common kanji are read as CP932; anything else is
// read as Windows-1252 (Latin-1 with the printable C1 range), which every
// byte decodes as. A field that a chosen encoding cannot decode falls back
// to Windows-1252 alone.
std::vector<std::string> DecodeLegacyText(const std::vector<std::string>& fields);

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& bytes);

}  // namespace tags
