#pragma once
// How the C library's allocator keeps freed memory: few arenas, so what the
// short-lived download and decode threads free is reused by the next ones.

// Call first in main(), before any thread starts.
void LimitHeapArenas();
