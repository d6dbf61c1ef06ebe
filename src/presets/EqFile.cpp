/*
 * Reads an equaliser file under a size cap and picks the parser for it. Reading and choosing are
 * separate steps, so bytes obtained elsewhere pass the same checks, the size cap included.
 */
#include "presets/EqFile.h"

#include <QFileInfo>

#include "base/TextFile.h"
#include "presets/EqText.h"
#include "presets/FoobarFeq.h"
#include "presets/GraphicEq.h"
#include "presets/WinampEqf.h"

EqFileRead ReadEqFile(const QString& path)
{
    QByteArray bytes;
    switch (ReadFileBytes(path, bytes, kMaxEqFileBytes)) {
    case TextFileStatus::Read:
        return ParseEqFile(bytes, path);
    case TextFileStatus::TooLarge:
        return EqFileRead::failed(EqFileFault::Huge);
    case TextFileStatus::Missing:
    case TextFileStatus::Unreadable:
        break;
    }
    return EqFileRead::failed(EqFileFault::Unreadable);
}

EqFileRead ParseEqFile(QByteArrayView bytes, const QString& fileName)
{
    if (bytes.isEmpty())
        return EqFileRead::failed(EqFileFault::Empty);
    if (bytes.size() > kMaxEqFileBytes)
        return EqFileRead::failed(EqFileFault::Huge);
    // Asked before the text checks, since this kind is a binary library.
    if (LooksLikeWinampEqf(bytes))
        return ParseWinampEqf(bytes);
    // Text saved by an editor that marks UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    const std::string_view text(bytes.data(), size_t(bytes.size()));
    if (eqtext::looksBinary(text))
        return EqFileRead::failed(EqFileFault::Binary);
    if (text.find_first_not_of(" \t\r\n\f") == std::string_view::npos)
        return EqFileRead::failed(EqFileFault::Empty);
    if (LooksLikeGraphicEq(bytes))
        return ParseGraphicEq(bytes);
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The extension counts only once GraphicEQ is ruled out: GraphicEQ text in a .feq file is
    // still read as GraphicEQ.
    if (suffix == QLatin1String("feq") || LooksLikeFoobarFeq(bytes))
        return ParseFoobarFeq(bytes);
    return EqFileRead::failed(EqFileFault::WrongKind);
}
