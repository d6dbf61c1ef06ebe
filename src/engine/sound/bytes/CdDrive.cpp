#include "engine/sound/bytes/CdDrive.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <vector>

#include <cdio/cdio.h>
#include <cdio/cdtext.h>
#include <cdio/logging.h>

#include "engine/sound/bytes/FileStream.h"

namespace snd {

namespace {

// Lead-out, lead-in and pregap between the audio session of an enhanced CD
// and its data session: the table of contents counts them into the last
// audio track.
constexpr lsn_t kSessionGap = 11400;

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

// No sheet is near this long; a larger file is no sheet.
constexpr int64_t kLongestSheet = 1 << 20;
// The drive library reads a sheet in lines of at most this many bytes: a
// longer line goes on as a line of its own.
constexpr size_t kSheetLine = 4095;

bool equalNoCase(std::string_view a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != b[i])
            return false;
    }
    return true;
}

// The names a line of a sheet may give a file by, after one of keywords:
// as the drive library reads it (after the keyword and one blank, any
// quotes and tabs skipped, up to the next quote, tab or line end), the
// quoted name, and the first word.
void namesInLine(std::string_view line, std::initializer_list<const char*> keywords, std::vector<std::string>& names)
{
    line = line.substr(0, line.find('\0'));
    const size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return;
    const size_t end = line.find_first_of(" \t\r\n", start);
    const std::string_view keyword = line.substr(start, end - start);
    if (end == std::string_view::npos
        || std::none_of(keywords.begin(), keywords.end(), [&](const char* k) { return equalNoCase(keyword, k); }))
        return;
    const std::string_view rest = line.substr(end + 1);
    const auto add = [&](std::string_view from, const char* skip, const char* stops) {
        const size_t a = from.find_first_not_of(skip);
        if (a != std::string_view::npos)
            names.emplace_back(from.substr(a, from.find_first_of(stops, a) - a));
    };
    add(rest, "\"\t\r\n", "\"\t\r\n");
    const size_t quote = rest.find('"');
    if (quote != std::string_view::npos)
        add(rest.substr(quote + 1), "", "\"");
    add(rest, " \t\r\n\"", " \t\r\n\"");
}

// Every file the drive library may open for the image a cue or toc sheet
// describes, found by name in the sheet, beside the sheet or in the
// working folder (older versions of the library look there); for a cue
// sheet also the data file named as the sheet is. False when the sheet
// cannot be read as one.
bool imageFiles(const std::string& sheet, bool cue, std::vector<std::string>& files)
{
    auto stream = FileStream::open(sheet);
    std::string text;
    if (!stream || !stream->readAll(text, kLongestSheet))
        return false;
    std::vector<std::string> names;
    for (size_t at = 0; at < text.size();) {
        const size_t newline = text.find('\n', at);
        const size_t length = std::min(kSheetLine, (newline == std::string::npos ? text.size() : newline + 1) - at);
        const std::string_view line(text.data() + at, length);
        if (cue)
            namesInLine(line, {"FILE", "CDTEXTFILE"}, names);
        else
            namesInLine(line, {"FILE", "AUDIOFILE", "DATAFILE"}, names);
        at += length;
    }
    const size_t slash = sheet.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : sheet.substr(0, slash);
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        files.push_back(name);
        if (name[0] != '/')
            files.push_back(folder + '/' + name);
    }
    if (cue) {
        const std::string stem = sheet.substr(0, sheet.size() - 3);
        files.push_back(stem + "bin");
        files.push_back(stem + "BIN");
    }
    return true;
}

// An image is opened only when every file it may be read from is a regular
// file or none at all: the drive library would wait for ever on a pipe no
// one writes to, and read a device without end. Each is looked at by name,
// never opened.
bool imageFilesRegular(const std::string& sheet, bool cue)
{
    std::vector<std::string> files;
    if (!imageFiles(sheet, cue, files))
        return false;
    return std::none_of(files.begin(), files.end(), [](const std::string& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    });
}

void quietLog(cdio_log_level_t, const char*) {}

std::string cdText(const cdtext_t* text, cdtext_field_t field, track_t track)
{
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
        return imageFilesRegular(device, true) ? cdio_open_cue(device.c_str()) : nullptr;
    if (image && endsWithNoCase(device, ".toc"))
        return imageFilesRegular(device, false) ? cdio_open_cdrdao(device.c_str()) : nullptr;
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
