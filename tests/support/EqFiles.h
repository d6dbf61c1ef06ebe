#pragma once
// Equaliser files of other players as their programs write them, built byte
// by byte for the tests.

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// One entry of a Winamp EQ library: the ten bands bass to treble and the
// preamp, each 0 (+12 dB) .. 63 (-12 dB).
struct EqfEntry {
    std::string name;
    std::array<unsigned char, 10> bands;
    unsigned char preamp = 31;
};

inline std::string winampEqf(const std::vector<EqfEntry>& entries)
{
    std::string bytes = "Winamp EQ library file v1.1\x1a!--";
    for (const EqfEntry& e : entries) {
        std::string name = e.name;
        name.resize(257, '\0');
        bytes += name;
        bytes.append(e.bands.begin(), e.bands.end());
        bytes += char(e.preamp);
    }
    return bytes;
}

// Winamp's "Rock" as its library holds it: a smile, bass and treble up.
inline EqfEntry winampRock()
{
    return {"Rock", {20, 24, 40, 45, 37, 25, 17, 13, 13, 13}, 31};
}
// And our ten bands sampled from it: 60 Hz +4.4 and 170 Hz +2.9 give 80 Hz
// +4.0 and 120 Hz +3.4; 600 Hz -5.1 and 1 kHz -2.1 give 750 Hz -3.8; 12 to
// 16 kHz +7.0.
inline constexpr std::array<int, 10> kWinampRockGains = {4, 3, -1, -5, -4, -2, 1, 4, 6, 7};

// foobar2000's eighteen bands, 55 Hz to 20 kHz.
inline const char* const kFeqText =
    "6\r\n6\r\n5\r\n4\r\n2\r\n0\r\n-1\r\n-2\r\n-3\r\n-3\r\n-2\r\n0\r\n2\r\n4\r\n6\r\n7\r\n8\r\n9\r\n";
inline constexpr std::array<int, 10> kFeqGains = {6, 5, 1, -1, -3, -3, -1, 3, 6, 8};

// An AutoEq headphone correction: 20 Hz to 20 kHz in a few points.
inline const char* const kGraphicEqText =
    "Preamp: -6.5 dB\n"
    "GraphicEQ: 20 6.0; 50 5.2; 100 3.9; 200 1.2; 400 -1.1; 700 -2.3; 1000 -0.6; 1500 1.4; 3000 3.7; "
    "5000 -2.4; 6000 -4.1; 10000 2.2; 20000 -6.0\n";
inline constexpr std::array<int, 10> kGraphicEqGains = {4, 3, 0, -2, -2, -1, 2, 0, -1, -3};

}  // namespace testing_support
