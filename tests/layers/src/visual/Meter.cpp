// Includes a sound header itself.
#include "engine/sound/mix/Spectrum.h"
