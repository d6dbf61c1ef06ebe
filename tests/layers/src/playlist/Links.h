// A header of the list that passes a sound header on.
#pragma once
#include "engine/sound/bytes/Download.h"
