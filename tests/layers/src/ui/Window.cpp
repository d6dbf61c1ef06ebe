// Reaches the sound library through the list's header.
#include "playlist/Links.h"
