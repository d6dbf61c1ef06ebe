// The M3U reader on any bytes: it never fails hard, and what it read saves
// as a PLS that reads back to the same files.

#include <cstdlib>

#include "Check.h"
#include "ScratchFolder.h"
#include "base/PathRules.h"
#include "playlist/PlayListClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scratch = fuzzing::ScratchFolder::instance();
    const QString list = QString::fromStdString(scratch.write("list.m3u", data, size));
    const QString saved = QString::fromStdString(scratch.file("saved.pls"));
    std::remove(saved.toStdString().c_str());

    TPlaylist read;
    if (!read.LoadM3U(list))
        return 0;
    for (const QString& file : read.Files)
        FUZZ_CHECK(IsInternetAddress(file) || file.startsWith(u'/'));  // every entry is made absolute
    read.SavePLS(saved);
    TPlaylist again;
    FUZZ_CHECK(again.LoadPLS(saved));
    FUZZ_CHECK(again.Files == read.Files);
    return 0;
}
