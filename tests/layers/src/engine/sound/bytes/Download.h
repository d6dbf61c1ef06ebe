// A header of the sound library that reaches a room after its own.
#pragma once
#include "engine/sound/mix/Spectrum.h"
