/*
 * Readies libcurl for a transfer: one process-wide initialisation, then the same protocol,
 * certificate and connection options for each easy handle passed in.
 */
#include "engine/sound/bytes/CurlSettings.h"

#include <mutex>

namespace snd {

namespace {

constexpr const char* kProtocols = "http,https,ftp";
constexpr long kMaxRedirects = 8;

}  // namespace

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool configureTransfer(CURL* easy, const std::string& url, const NetOptions& options)
{
    // The options up to the certificate file are chained through ok, so the first refusal skips
    // the rest of them and returns false; the later ones are set regardless and don't affect the
    // result.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kProtocols) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!options.caFile.empty())
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str()) == CURLE_OK;
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);  // a 404 page is no audio
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectMs));
    // Keeps curl from using signals for its timeouts: they act on the whole process, while
    // transfers run on threads of their own.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Freeing a transfer still looking up its host must not wait for the lookup.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Quavix/" QUAVIX_VERSION);
    return ok;
}

}  // namespace snd
