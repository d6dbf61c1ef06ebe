// The entry of the quavix-ffmpeg module.

#include <exception>

#include "engine/sound/FFmpegSource.h"
#include "engine/sound/ModuleEntries.h"

extern "C" {
#include <libavutil/log.h>
}

QUAVIX_MODULE_ENTRY snd::Source* quavix_ffmpeg_open(snd::ByteStream* bytes, snd::Formats formats)
{
    static_assert(std::is_same_v<decltype(&quavix_ffmpeg_open), snd::FFmpegOpen>);
    // A player has nowhere to show decoder chatter about damaged files.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    try {
        return snd::FFmpegSource::open(std::unique_ptr<snd::ByteStream>(bytes), formats).release();
    } catch (const std::exception&) {
        return nullptr;  // no exception crosses into the program
    }
}
