/*
 * Writes one log line for a connection that ended, worded by curl's result. A close by the server
 * or an end from this side is logged at Debug, an error status or a failed connection at Warning.
 */
#include "engine/sound/bytes/TransferLog.h"

#include "engine/sound/Log.h"

namespace snd {

void logConnectionEnd(CURL* easy, CURLcode result, int64_t received)
{
    const auto bytes = static_cast<long long>(received);
    if (result == CURLE_OK) {
        writeLog(LogRoom::Net, LogLevel::Debug, "the server closed the connection after %lld bytes", bytes);
        return;
    }
    if (result == CURLE_WRITE_ERROR) {
        // Ended from here: stopped, or more than the caller takes.
        writeLog(LogRoom::Net, LogLevel::Debug, "the transfer was ended after %lld bytes", bytes);
        return;
    }
    // curl reports this result only when told to fail on error statuses; the status itself must be
    // asked from the handle, which therefore has to be still open.
    if (result == CURLE_HTTP_RETURNED_ERROR) {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        writeLog(LogRoom::Net, LogLevel::Warning, "the server answered with status %ld", status);
        return;
    }
    if (received == 0)
        writeLog(LogRoom::Net, LogLevel::Warning, "the connection failed: %s", curl_easy_strerror(result));
    else
        writeLog(LogRoom::Net, LogLevel::Warning, "the connection broke after %lld bytes: %s", bytes,
                 curl_easy_strerror(result));
}

}  // namespace snd
