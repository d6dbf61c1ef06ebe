// The entry of the quavix-net module.

#include "engine/sound/bytes/DownloadStream.h"
#include "engine/sound/bytes/NetModule.h"

QUAVIX_MODULE_ENTRY snd::Download* quavix_net_start(const std::string& url, const snd::NetOptions& options,
                                                    int64_t maxBytes)
{
    // A signature that drifts from the type in NetModule.h stops the build here.
    static_assert(std::is_same_v<decltype(&quavix_net_start), snd::NetStart>);
    // Ownership passes to the caller as a plain pointer.
    return snd::DownloadStream::start(url, options, maxBytes).release();
}
