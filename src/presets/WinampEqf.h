#pragma once
// Winamp's EQ library file (.eqf holds one curve, .q1 many): the header
// "Winamp EQ library file v1.1" and four more bytes, then entries of a
// 257-byte name and eleven bytes, the ten bands bass to treble and the
// preamp, each 0 (+12 dB) to 63 (-12 dB): 31 and 32 are the middle.

#include <QByteArrayView>

#include "presets/EqFile.h"

inline constexpr char kWinampEqfHeader[] = "Winamp EQ library file v1.1";

bool LooksLikeWinampEqf(QByteArrayView bytes);
EqFileRead ParseWinampEqf(QByteArrayView bytes);
