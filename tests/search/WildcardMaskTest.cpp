// Masks follow the original platform's listing rules, not shell globbing.

#include <gtest/gtest.h>

#include "search/WildcardMask.h"

namespace {

// Checks TWildcardMask against a table in which each row gives a mask, a name and whether they
// should match. Both texts are UTF-8 and become QStrings before matching, and PrintTo writes a row
// into the test output.
struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

// Shows the mask and the name, quoted so that empty ones show; a long name is cut.
void PrintTo(const MaskCase& c, std::ostream* os)
{
    std::string name = c.name;
    if (name.size() > 24) {
        // Lengths are in bytes. If byte 20 continues a character, the cut moves back to that
        // character's first byte and drops it whole.
        std::size_t cut = 20;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;  // not inside a UTF-8 sequence
        name = name.substr(0, cut) + "...";
    }
    *os << '"' << c.mask << "\" on \"" << name << '"';
}

class WildcardMaskRule : public ::testing::TestWithParam<MaskCase> {};

TEST_P(WildcardMaskRule, MatchesAsTheListingDoes)
{
    EXPECT_EQ(TWildcardMask(QString::fromUtf8(GetParam().mask)).matches(QString::fromUtf8(GetParam().name)),
              GetParam().matches)
        << "mask " << GetParam().mask << ", name " << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardMaskRule,
    ::testing::Values(MaskCase{"*.*", "README", true}, MaskCase{"*.*", ".hidden", true}, MaskCase{"*.*", "a.b.c", true},
                      MaskCase{"*", "x", true}, MaskCase{"*.mp3", "Song.MP3", true},
                      MaskCase{"*.MP3", "song.mp3", true}, MaskCase{"*.mp3", "a.mp3.txt", false},
                      MaskCase{"*.mp3", "a.b.mp3", true}, MaskCase{"*.mp3", "mp3", false}, MaskCase{"a?c", "abc", true},
                      MaskCase{"a?c", "ac", false}, MaskCase{"a??", "a", true}, MaskCase{"a??", "abcd", false},
                      MaskCase{"a??.txt", "ab.txt", true}, MaskCase{"x.*", "x", true}, MaskCase{"x.*", "x.y", true},
                      MaskCase{"x.*", "xy", false}, MaskCase{"[ab].mp3", "[ab].mp3", true},
                      MaskCase{"[ab].mp3", "a.mp3", false},
                      MaskCase{"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
                      MaskCase{"曲*.mp3", "曲目.MP3", true}, MaskCase{"Ä*", "äpfel", true},
                      MaskCase{"status", "status", true}, MaskCase{"status", "statusx", false}, MaskCase{"", "", true},
                      MaskCase{"", "a", false}));

}  // namespace
