/*
 * Screens an address by its scheme, then looks up the network module's start function at run time
 * and hands the request on, owning the download that comes back.
 */
#include "engine/sound/bytes/Download.h"

#include <cstring>

#include "engine/sound/LazyModule.h"
#include "engine/sound/bytes/NetModule.h"

namespace snd {

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

bool Download::isAddress(const std::string& text)
{
    return startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://") || startsWithNoCase(text, "ftp://");
}

std::unique_ptr<Download> Download::start(const std::string& url, const NetOptions& options, int64_t maxBytes)
{
    if (!isAddress(url))
        return nullptr;
    auto start = reinterpret_cast<NetStart>(moduleEntry(kNetModule, kNetStart));
    if (!start)
        return nullptr;
    return std::unique_ptr<Download>(start(url, options, maxBytes));
}

}  // namespace snd
