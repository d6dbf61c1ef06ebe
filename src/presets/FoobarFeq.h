#pragma once
// foobar2000's equaliser file (.feq): eighteen lines, each the gain in dB of
// one of its bands, bass to treble, from 55 Hz to 20 kHz.

#include <QByteArrayView>

#include "presets/EqFile.h"

inline constexpr int kFeqBandCount = 18;

// Whether every line that is not blank is a number: text that can only be
// this kind, right or wrong in its count.
bool LooksLikeFoobarFeq(QByteArrayView bytes);
EqFileRead ParseFoobarFeq(QByteArrayView bytes);
