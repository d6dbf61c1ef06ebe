#include "engine/sound/MpegSource.h"

namespace snd {

std::unique_ptr<MpegSource> MpegSource::open(std::unique_ptr<ByteStream>&)
{
    return nullptr;
}

}  // namespace snd
