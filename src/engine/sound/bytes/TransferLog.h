#pragma once
// What the download thread says of its connections: why one ended, in one
// line, for the net room of the log (Log.h).

#include <cstdint>

#include <curl/curl.h>

namespace snd {

// A connection that curl ended with result after `received` bytes of the
// body in all.
void logConnectionEnd(CURL* easy, CURLcode result, int64_t received);

}  // namespace snd
