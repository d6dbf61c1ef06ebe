#pragma once
// The sound library's option, flag and query numbers, and its output rate:
// what a caller passes to its calls, and what a stream or a decoder needs
// without the whole library's header.

#include <cstdint>

namespace snd {

// Every channel is mixed and played at this rate, in stereo.
inline constexpr int OUTPUT_RATE = 44100;

// Number options.
inline constexpr uint32_t CONFIG_BUFFER = 0;           // playback buffer, ms
inline constexpr uint32_t CONFIG_NET_TIMEOUT = 0x101;  // ms to connect to an address and open it (5000)
inline constexpr uint32_t CONFIG_NET_STALL = 0x102;    // ms with under 1 kB coming before a stream is given up (30000)
// Text options.
inline constexpr uint32_t CONFIG_NET_CAFILE = 0x201;  // certificates to trust instead of the system's
inline constexpr uint32_t CONFIG_CD_DEVICE = 0x202;   // CD drive or .cue/.toc/.nrg image; empty: default drive

inline constexpr uint32_t SAMPLE_FX = 0x80;  // effects may be attached
// Freed by the library when it is stopped or plays to its end (a stream
// also when it breaks); its handle is then as any freed one.
inline constexpr uint32_t STREAM_AUTOFREE = 0x40000;
// An address given to StreamCreateURL or WMA_StreamCreateFile, or a CD
// track given to CD_StreamCreate, opens on the channel's own thread: the
// call returns its handle at once (0 only for what is no address), and the
// channel waits silently ("stalled" once played) until the server or the
// drive answers. A failed open ends the channel as a broken stream ends.
// Through StreamCreateURL an address that holds a tracker module opens as
// one, as MusicLoad would have opened it.
inline constexpr uint32_t STREAM_ASYNC = 0x800000;

// Channel attributes (ChannelSetAttribute).
// The loudness gain in dB (-96..48), ahead of the effects: a change glides,
// and 0 leaves the sound untouched.
inline constexpr uint32_t ATTRIB_LOUDNESS = 1;

inline constexpr int FX_PARAMEQ = 7;
inline constexpr int FX_REVERB = 8;

inline constexpr uint32_t DATA_FFT1024 = 0x80000001;  // 513 floats

inline constexpr uint32_t FILEPOS_DOWNLOAD = 1;
inline constexpr uint32_t FILEPOS_END = 2;

}  // namespace snd
