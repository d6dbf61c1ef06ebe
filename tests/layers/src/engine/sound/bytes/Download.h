// A header of the sound library.
#pragma once
