#pragma once
// A decoder that reads a ByteStream: what the channel asks about the bytes
// (how much has come, whether it waits for more) the stream answers.

#include <memory>

#include "engine/sound/ByteStream.h"
#include "engine/sound/Source.h"

namespace snd {

class ByteSource : public Source {
public:
    int64_t filePosition(uint32_t mode) const override { return FBytes->filePosition(mode); }
    bool starved() const override { return FBytes->starved(); }
    void interrupt() override { FBytes->interrupt(); }
    bool streamed() const override { return FBytes->streamed(); }
    bool tags(StreamTags& out) const override { return FBytes->tags(out); }

protected:
    // A base's member: it goes after everything of the decoder that reads it.
    std::unique_ptr<ByteStream> FBytes;
};

}  // namespace snd
