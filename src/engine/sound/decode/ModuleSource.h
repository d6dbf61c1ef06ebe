#pragma once
// Tracker modules (mod, s3m, it, xm, mtm, umx, mo3, ...) rendered by
// libopenmpt at the output rate, played once without looping.

#include <memory>
#include <string>

#include "engine/sound/Source.h"

struct openmpt_module;

namespace snd {

class ModuleSource : public Source {
public:
    // nullptr when the bytes are no module libopenmpt knows.
    static std::unique_ptr<ModuleSource> open(const std::string& bytes);
    // Whether a file starting with `head` (fileSize bytes in all, -1 when
    // not known) may be a module; false only when it surely is none.
    static bool mayBeModule(const std::string& head, int64_t fileSize);
    // Bytes of a file's start that mayBeModule wants to see.
    static size_t probeSize();
    ~ModuleSource() override;

    int sampleRate() const override;
    int channels() const override { return 2; }
    int64_t lengthFrames() const override { return FLength; }
    int read(float* out, int frames) override;
    int64_t seek(int64_t frame) override;
    int64_t filePosition(uint32_t) const override { return -1; }

private:
    explicit ModuleSource(openmpt_module* module);
    openmpt_module* FModule;
    int64_t FLength;
};

}  // namespace snd
