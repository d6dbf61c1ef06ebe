/*
 * Opens an audio CD, or an image file standing in for one, through libcdio and reads its table of
 * contents. openCdDrive picks the driver from what the device path is; readCdDisc opens the disc
 * with it, measures the tracks through cdTrackSpan, adds their CD-Text and frees the handle before
 * it returns. A caller of openCdDrive owns the handle and must free it with cdio_destroy.
 * cdTrackSpan only borrows one that is already open.
 */
#include "engine/sound/CdDrive.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

namespace snd {

namespace {

// Lead-out, lead-in and pregap between the audio session of an enhanced CD
// and its data session: the table of contents counts them into the last
// audio track.
constexpr lsn_t kSessionGap = 11400;

// The suffix must be given in lower case, because only the text's letters are folded: "DISC.CUE"
// matches ".cue".
bool endsWithNoCase(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

void quietLog(cdio_log_level_t, const char*) {}

std::string cdText(const cdtext_t* text, cdtext_field_t field, track_t track)
{
    // A std::string must not be built from null, so a disc without CD-Text and a missing field
    // both become an empty string.
    const char* value = text ? cdtext_get_const(text, field, track) : nullptr;
    return value ? value : "";
}

}  // namespace

CdIo_t* openCdDrive(const std::string& device)
{
    // A player has nowhere to show the drive library's complaints.
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(quietLog); });
    if (device.empty())
        return cdio_open(nullptr, DRIVER_DEVICE);
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return nullptr;
    const bool image = S_ISREG(st.st_mode);
    if (image && endsWithNoCase(device, ".cue"))
        return cdio_open_cue(device.c_str());
    if (image && endsWithNoCase(device, ".toc"))
        return cdio_open_cdrdao(device.c_str());
    if (image && endsWithNoCase(device, ".nrg"))
        return cdio_open_nrg(device.c_str());
    if (S_ISBLK(st.st_mode))
        return cdio_open(device.c_str(), DRIVER_DEVICE);
    return nullptr;
}

bool cdTrackSpan(CdIo_t* cd, int track, int32_t& first, int32_t& sectors)
{
    const track_t low = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    if (low == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || track < low || track >= low + count)
        return false;
    const lsn_t start = cdio_get_track_lsn(cd, track_t(track));
    lsn_t last = cdio_get_track_last_lsn(cd, track_t(track));
    if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start)
        return false;
    lsn_t session = 0;
    // The gap comes off only for an audio track right before a data track that starts the last
    // session. A track from 200000 to 231399 then ends at 219999, which is 20000 sectors. The
    // length test leaves at least one sector.
    if (track + 1 < low + count && cdio_get_track_format(cd, track_t(track)) == TRACK_FORMAT_AUDIO
        && cdio_get_track_format(cd, track_t(track + 1)) != TRACK_FORMAT_AUDIO
        && cdio_get_last_session(cd, &session) == DRIVER_OP_SUCCESS && session > 0
        && cdio_get_track_lsn(cd, track_t(track + 1)) == session && last - start >= kSessionGap)
        last -= kSessionGap;
    first = start;
    sectors = last - start + 1;
    return true;
}

bool readCdDisc(const std::string& device, CdDiscInfo& disc)
{
    CdIo_t* cd = openCdDrive(device);
    if (!cd)
        return false;
    const track_t low = cdio_get_first_track_num(cd);
    const track_t count = cdio_get_num_tracks(cd);
    // Nothing has been written to disc yet, so a failure up to here leaves the caller's data as it
    // was.
    if (low == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        cdio_destroy(cd);
        return false;
    }
    // An image's "source" is its data file, not the sheet that opens it.
    const char* source = device.empty() ? cdio_get_arg(cd, "source") : nullptr;
    disc.drive = source ? source : device;
    // Owned by cd: freed with it.
    const cdtext_t* text = cdio_get_cdtext(cd);
    disc.performer = cdText(text, CDTEXT_FIELD_PERFORMER, 0);
    disc.title = cdText(text, CDTEXT_FIELD_TITLE, 0);
    disc.tracks.clear();
    for (int t = low; t < low + count; ++t) {
        CdTrackInfo track;
        track.number = t;
        int32_t first = 0;
        // A track whose span cannot be told is left out, so a track's place in the list may differ
        // from its number.
        if (!cdTrackSpan(cd, t, first, track.sectors))
            continue;
        track.audio = cdio_get_track_format(cd, track_t(t)) == TRACK_FORMAT_AUDIO;
        track.performer = cdText(text, CDTEXT_FIELD_PERFORMER, track_t(t));
        track.title = cdText(text, CDTEXT_FIELD_TITLE, track_t(t));
        disc.tracks.push_back(std::move(track));
    }
    cdio_destroy(cd);
    return true;
}

}  // namespace snd
