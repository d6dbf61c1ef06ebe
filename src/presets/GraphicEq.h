#pragma once
// The equaliser lines of Equalizer APO as AutoEq writes them for headphones:
// "GraphicEQ: 20 -6.1; 21 -6.0; ..." (frequency in Hz and gain in dB, pairs
// apart by semicolons) and "Preamp: -6.5 dB". Blank lines and comments (#)
// pass; any other command (a filter, a channel) is refused rather than
// left out, since without it the curve would not be the file's.

#include <QByteArrayView>

#include "presets/EqFile.h"

bool LooksLikeGraphicEq(QByteArrayView bytes);
EqFileRead ParseGraphicEq(QByteArrayView bytes);
