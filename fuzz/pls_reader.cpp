// The PLS reader on any bytes: it never fails hard, and a list read, saved
// and read again is the same list (files, titles and lengths).

#include <cstdlib>

#include "Check.h"
#include "ScratchFolder.h"
#include "playlist/PlayListClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scratch = fuzzing::ScratchFolder::instance();
    const QString first = QString::fromStdString(scratch.write("first.pls", data, size));
    const QString second = QString::fromStdString(scratch.file("second.pls"));
    std::remove(second.toStdString().c_str());

    TPlaylist read;
    if (!read.LoadPLS(first))
        return 0;
    read.SavePLS(second);
    TPlaylist again;
    FUZZ_CHECK(again.LoadPLS(second));
    FUZZ_CHECK(again.Files == read.Files);
    FUZZ_CHECK(again.Titles == read.Titles);
    FUZZ_CHECK(again.Lengths == read.Lengths);
    return 0;
}
