#pragma once
// A long day of radio through the real window (offscreen) with the null
// output: a list of local files of every format, an internet station that
// drops every few minutes, a live HLS stream, a dead (404) entry; a random
// command of the desktop media interface every few seconds, over its own
// session bus; the open and save dialogs opened and closed; each minute the
// list saved, cleared and built again from the list file, a folder and a
// station link. Every few seconds it notes resident memory, heap,
// descriptors, threads and how long the event loop was held, and reports
// how fast resident memory grew after the first minutes.

#include <filesystem>
#include <string>

struct RadioSoakOptions {
    double minutes = 10;
    std::filesystem::path folder;  // for the files it makes
    std::string csv;               // a line per sample, when not empty
    // Which parts run, a comma-separated selection of
    // files,streams,commands,dialogs,adds (all by default).
    std::string parts = "files,streams,commands,dialogs,adds";
    // Growth of resident memory allowed after the first minutes, MB an hour;
    // judged only on runs long enough to tell (30 minutes or more).
    double limitMbPerHour = 1.0;
};

// Runs on the GUI thread of the QApplication the caller made; 0 when the
// list kept moving, threads and descriptors stayed bounded and memory grew
// less than the limit.
int runRadioSoak(const RadioSoakOptions& options);
