// The entry of the quavix-ffmpeg module.

#include <exception>

#include "engine/sound/HlsStream.h"
#include "engine/sound/Log.h"
#include "engine/sound/decode/FFmpegModule.h"
#include "engine/sound/decode/FFmpegSource.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

// A player has nowhere to show decoder chatter about damaged files.
void quiet()
{
    // The comma expression yields true after setting the level, so the static's initialiser does
    // it once, on the first open, even when two threads open together.
    static const bool once = (av_log_set_level(AV_LOG_QUIET), true);
    (void)once;
}

}  // namespace

QUAVIX_MODULE_ENTRY snd::Source* quavix_ffmpeg_open(snd::ByteStream* bytes, snd::Formats formats)
{
    // The program casts the looked-up symbol to this type, so a signature that differs has to stop
    // the build here.
    static_assert(std::is_same_v<decltype(&quavix_ffmpeg_open), snd::FFmpegOpen>);
    quiet();
    try {
        // The caller has already let go of the bytes: owning them at once frees them on a null
        // result or a throw.
        return snd::FFmpegSource::open(std::unique_ptr<snd::ByteStream>(bytes), formats).release();
    } catch (const std::exception& e) {
        snd::writeLog(snd::LogRoom::Decode, snd::LogLevel::Warning, "FFmpeg failed while opening: %s", e.what());
        return nullptr;  // no exception crosses into the program
    }
}

QUAVIX_MODULE_ENTRY snd::Source* quavix_ffmpeg_open_hls(snd::HlsStream* stream)
{
    static_assert(std::is_same_v<decltype(&quavix_ffmpeg_open_hls), snd::FFmpegOpenHls>);
    quiet();
    try {
        return snd::FFmpegSource::openHls(std::unique_ptr<snd::HlsStream>(stream)).release();
    } catch (const std::exception& e) {
        snd::writeLog(snd::LogRoom::Decode, snd::LogLevel::Warning, "FFmpeg failed while opening HLS: %s", e.what());
        // By now unwinding has freed the stream, so null leaves the caller nothing to release.
        return nullptr;
    }
}
