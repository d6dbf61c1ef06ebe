// Path rules, file-name bytes and text decoding on any input. Beyond not
// failing hard, the parts of a name put together give the name again, and
// every byte string survives the trip through a QString and back, so any
// name read from a disk opens again.

#include <cstdlib>

#include <QByteArray>
#include <QString>

#include "Check.h"
#include "base/FileNameCodec.h"
#include "base/NameKind.h"
#include "base/PathRules.h"
#include "base/TextFile.h"
#include "playlist/PlayListClass.h"

namespace {

void checkPath(const QString& p)
{
    FUZZ_CHECK(ExtractFilePath(p) + ExtractFileName(p) == p);
    FUZZ_CHECK(RemoveFileExt(p) + ExtractFileExt(p) == p);
    const QString ext = ExtractFileExt(p);
    FUZZ_CHECK(ext.isEmpty() || (ext.startsWith(u'.') && !ext.contains(u'/')));
    FUZZ_CHECK(!ExtractFileName(p).contains(u'/'));

    const QString upper = UpperCaseAscii(p);
    FUZZ_CHECK(upper.size() == p.size() && UpperCaseAscii(upper) == upper);

    const QString trimmed = TrimControl(p);
    FUZZ_CHECK(TrimControl(trimmed) == trimmed && TrimControlView(p) == trimmed);
    FUZZ_CHECK(IsInternetAddress(p) == IsInternetAddress(trimmed));

    const QString title = TitleFromPath(p);
    if (!IsInternetAddress(p) && !TrimControl(UpperCaseAscii(p)).startsWith(QLatin1String("HTTP:"))
        && !TrimControl(UpperCaseAscii(p)).startsWith(QLatin1String("HTTPS:"))
        && !TrimControl(UpperCaseAscii(p)).startsWith(QLatin1String("FTP:")))
        FUZZ_CHECK(title == RemoveFileExt(ExtractFileName(p)));

    TPlaylist list;
    list.BaseFolder = QStringLiteral("/music/");
    const QString resolved = list.ResolvePath(p);
    // A file: URI that names no local path (another host) resolves to nothing.
    FUZZ_CHECK(IsInternetAddress(resolved) || resolved.startsWith(u'/') || (resolved.isEmpty() && IsFileUri(p)));

    for (QStringView line : SplitLineViews(p))
        FUZZ_CHECK(!line.contains(u'\n') && !line.contains(u'\r'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Names on disk: bytes -> text -> the same bytes.
    const QString name = DecodeFileName(bytes);
    FUZZ_CHECK(EncodeFileName(name) == bytes);
    checkPath(name);

    // A path written as a file:// URI reads back as the same path.
    if (name.startsWith(u'/') && !bytes.contains('\0'))
        FUZZ_CHECK(LocalPathOfFileUri(FileUriOfPath(name)) == name);

    // The same bytes as UTF-16 code units, lone surrogates included.
    const QString units(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    checkPath(units);
    EncodeFileName(units);

    const QString text = DecodeText(bytes);
    if (bytes.isValidUtf8() && !bytes.startsWith("\xEF\xBB\xBF"))
        FUZZ_CHECK(text == QString::fromUtf8(bytes));
    return 0;
}
