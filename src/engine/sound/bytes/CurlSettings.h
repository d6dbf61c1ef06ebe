#pragma once
// What every transfer of the quavix-net module is set up with.

#include <string>

#include <curl/curl.h>

#include "engine/sound/bytes/Download.h"

namespace snd {

// curl's global set-up, once per process.
void initCurlOnce();

// Only http, https and ftp are spoken, also after a redirect (never file://
// or anything else), certificates are always verified, and nothing is ever
// printed: addresses may carry a password. False when curl refuses one.
bool configureTransfer(CURL* easy, const std::string& url, const NetOptions& options);

}  // namespace snd
