// The PLS reader on any bytes: it never fails hard, and a list read, saved
// and read again is the same list (files, titles and lengths; titles less
// the blanks around them, which the format does not hold). The same bytes
// downloaded from an address give only addresses and absolute paths.

#include <cstdlib>

#include "Check.h"
#include "ScratchFolder.h"
#include "base/NameKind.h"
#include "playlist/PlayListClass.h"

namespace {

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto& scratch = fuzzing::ScratchFolder::instance();
    const QString first = QString::fromStdString(scratch.write("first.pls", data, size));
    const QString second = QString::fromStdString(scratch.file("second.pls"));
    std::remove(second.toStdString().c_str());

    TPlaylist downloaded;
    FUZZ_CHECK(downloaded.ReadPLS(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                  QStringLiteral("http://h/radio/list.pls?id=1")));
    for (const QString& file : downloaded.Files)
        FUZZ_CHECK(IsInternetAddress(file) || file.startsWith(u'/'));

    TPlaylist read;
    if (!read.LoadPLS(first))
        return 0;
    read.SavePLS(second);
    TPlaylist again;
    FUZZ_CHECK(again.LoadPLS(second));
    FUZZ_CHECK(again.Files == read.Files);
    // A value is read without the blanks around it, so a title made from a
    // path that begins or ends with one comes back without them.
    FUZZ_CHECK(again.Titles.size() == read.Titles.size());
    for (qsizetype i = 0; i < read.Titles.size(); ++i)
        FUZZ_CHECK(again.Titles.at(i) == trimBlanks(read.Titles.at(i)));
    FUZZ_CHECK(again.Lengths == read.Lengths);
    return 0;
}
