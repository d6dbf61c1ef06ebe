#pragma once
// The sound library's diagnostics: why an open failed, why a connection
// ended, where the sound went when no device took it. The program sets
// one sink (the engine's forwards each room to a log category of its
// own); without it, or with the room's level off, a line costs a test and
// is never formatted. Paths and addresses are named at Debug only.

#include <cstddef>

namespace snd {

// Where in the library a line comes from.
enum class LogRoom {
    Library,  // the library's calls, files, modules
    Net,      // downloads, their connections and reconnections
    Decode,   // decoders and the decode threads
    Output,   // the device, the sound server, the null output
};
enum class LogLevel { Debug, Info, Warning };

// Neither call throws: the library's threads call them from anywhere,
// curl's and FFmpeg's callbacks included.
struct LogSink {
    // Any thread, the devices' included: no lock, no allocation.
    bool (*enabled)(LogRoom room, LogLevel level) noexcept;
    // Any thread but a device's: may lock and allocate.
    void (*write)(LogRoom room, LogLevel level, const char* text) noexcept;
};

// A line longer than this is cut.
inline constexpr size_t kLogLineMax = 400;

// Control thread, before the library's threads run; the sink lives as long
// as the program. Null for none, once the library's threads are gone: the
// log's own thread ends then too.
void setLogSink(const LogSink* sink);

bool logEnabled(LogRoom room, LogLevel level) noexcept;

// Any thread but a device's: formats as printf does and writes at once.
void writeLog(LogRoom room, LogLevel level, const char* format, ...) noexcept __attribute__((format(printf, 3, 4)));

// A device's thread: formats on the stack into a free slot, with no lock
// and no allocation; a thread of the log's own writes it moments later, in
// order. With every slot taken the line is lost.
void writeLogLater(LogRoom room, LogLevel level, const char* format, ...) noexcept
    __attribute__((format(printf, 3, 4)));

// Between the program and its modules, each of which holds a copy of this
// file's code: a module writes through the program's log, handed to it as
// it loads.
struct LogHub;
const LogHub* programLogHub();
inline constexpr const char* kLogAttach = "quavix_log_attach";
using LogAttach = void (*)(const LogHub* hub);
void attachLogHub(const LogHub* hub);

}  // namespace snd
