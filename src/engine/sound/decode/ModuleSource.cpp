/*
 * Wraps one libopenmpt module handle as a stereo source, holding it from a successful open until
 * the object is destroyed. Frames are counted here at OUTPUT_RATE while libopenmpt counts in
 * seconds, so the length and both ends of a seek are converted and rounded to the nearest frame.
 */
#include "engine/sound/decode/ModuleSource.h"

#include <cmath>

#include <libopenmpt/libopenmpt.h>

#include "engine/sound/SoundConstants.h"

namespace snd {

std::unique_ptr<ModuleSource> ModuleSource::open(const std::string& bytes)
{
    if (bytes.empty())
        return nullptr;
    openmpt_module* module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
    if (!module)
        return nullptr;
    // Play the order list once: a module that jumps back would never end.
    openmpt_module_set_repeat_count(module, 0);
    return std::unique_ptr<ModuleSource>(new ModuleSource(module));
}

bool ModuleSource::mayBeModule(const std::string& head, int64_t fileSize)
{
    const int verdict = fileSize >= 0
                            ? openmpt_probe_file_header(OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(),
                                                        head.size(), uint64_t(fileSize), openmpt_log_func_silent,
                                                        nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr)
                            : openmpt_probe_file_header_without_filesize(
                                OPENMPT_PROBE_FILE_HEADER_FLAGS_DEFAULT, head.data(), head.size(),
                                openmpt_log_func_silent, nullptr, openmpt_error_func_ignore, nullptr, nullptr, nullptr);
    // Only a definite failure rules a file out: a match, a head too short to judge and an error in
    // the probe all count as maybe, which leaves the verdict to open.
    return verdict != OPENMPT_PROBE_FILE_HEADER_RESULT_FAILURE;
}

size_t ModuleSource::probeSize()
{
    return openmpt_probe_file_header_get_recommended_size();
}

ModuleSource::ModuleSource(openmpt_module* module)
    : FModule(module), FLength(int64_t(std::llround(openmpt_module_get_duration_seconds(module) * OUTPUT_RATE)))
{
}

ModuleSource::~ModuleSource()
{
    openmpt_module_destroy(FModule);
}

int ModuleSource::sampleRate() const
{
    return OUTPUT_RATE;
}

int ModuleSource::read(float* out, int frames)
{
    // `out` needs room for 2 * frames floats, left and right in turn. With the repeat count of 0
    // set in open, the result falls to 0 once the song has ended.
    return int(openmpt_module_read_interleaved_float_stereo(FModule, OUTPUT_RATE, size_t(frames), out));
}

int64_t ModuleSource::seek(int64_t frame)
{
    const double at = openmpt_module_set_position_seconds(FModule, double(frame) / OUTPUT_RATE);
    // The position reached may differ from the one asked for, so the caller gets the frame where
    // reading really goes on.
    return int64_t(std::llround(at * OUTPUT_RATE));
}

}  // namespace snd
