/*
 * Turns bytes or an HLS stream into a Source. With Formats::Any the MPEG decoder is tried first,
 * and whatever it declines goes to the FFmpeg module, whose entry points are looked up by name.
 * Ownership crosses into the module as a raw pointer and the Source comes back the same way, to be
 * wrapped again here.
 */
#include "engine/sound/decode/Decoders.h"

#include <exception>

#include "engine/sound/LazyModule.h"
#include "engine/sound/Log.h"
#include "engine/sound/decode/FFmpegModule.h"
#include "engine/sound/decode/MpegSource.h"

namespace snd {

namespace {

std::unique_ptr<Source> openWith(std::unique_ptr<ByteStream> bytes, Formats formats)
{
    if (!bytes)
        return nullptr;
    if (formats == Formats::Any) {
        // The bytes are not moved in, since a refusal must leave them here for FFmpeg.
        if (auto mpeg = MpegSource::open(bytes))
            return mpeg;
    }
    // Everything else (WAV, Ogg, WMA, MPEG in RIFF, ...) goes to FFmpeg.
    auto open = reinterpret_cast<FFmpegOpen>(moduleEntry(kFFmpegModule, kFFmpegOpen));
    if (!open)
        return nullptr;
    std::unique_ptr<Source> source(open(bytes.release(), formats));
    if (!source)
        writeLog(LogRoom::Decode, LogLevel::Info,
                 formats == Formats::WmaOnly ? "no WMA decoder plays the bytes" : "no decoder plays the bytes");
    return source;
}

}  // namespace

std::unique_ptr<Source> openDecoder(std::unique_ptr<ByteStream> bytes, Formats formats)
{
    // Bytes no decoder can cope with fail to open; they never end the program.
    try {
        return openWith(std::move(bytes), formats);
    } catch (const std::exception& e) {
        writeLog(LogRoom::Decode, LogLevel::Warning, "a decoder failed while opening: %s", e.what());
        return nullptr;
    }
}

std::unique_ptr<Source> openHlsDecoder(std::unique_ptr<HlsStream> stream)
{
    auto open = reinterpret_cast<FFmpegOpenHls>(moduleEntry(kFFmpegModule, kFFmpegOpenHls));
    // Checked before release(), so a stream that cannot be handed over is still freed here.
    if (!stream || !open)
        return nullptr;
    return std::unique_ptr<Source>(open(stream.release()));
}

}  // namespace snd
