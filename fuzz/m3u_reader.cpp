// The M3U reader on any bytes: it never fails hard, and what it read saves
// as a PLS that reads back to the same files. The same bytes downloaded
// from an address give only addresses and absolute paths.

#include <cstdlib>

#include "Check.h"
#include "ScratchFolder.h"
#include "base/NameKind.h"
#include "playlist/PlayListClass.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scratch = fuzzing::ScratchFolder::instance();
    const QString list = QString::fromStdString(scratch.write("list.m3u", data, size));
    const QString saved = QString::fromStdString(scratch.file("saved.pls"));
    std::remove(saved.toStdString().c_str());

    TPlaylist downloaded;
    FUZZ_CHECK(downloaded.ReadM3U(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                  QStringLiteral("http://h/radio/list.m3u?id=1")));
    for (const QString& file : downloaded.Files)
        FUZZ_CHECK(IsInternetAddress(file) || file.startsWith(u'/'));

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
