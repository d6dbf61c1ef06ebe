#pragma once
// How the C library's allocator keeps what is freed: so that what the
// short-lived download and decode threads free is reused or given back,
// and a day of streams opened and left does not grow the player.

// Call first in main(), before any thread starts.
void SetUpAllocator();
