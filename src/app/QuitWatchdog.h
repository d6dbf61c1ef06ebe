#pragma once
// The last guarantee that quitting ends the process: should the orderly way
// out (settings written, lock released) hang on something no one foresaw,
// the process ends anyway a little later.

void StartQuitWatchdog();
