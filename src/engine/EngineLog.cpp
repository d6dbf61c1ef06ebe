#include "engine/EngineLog.h"

#include <QFileInfo>

#include <mutex>

#include "base/CdAddress.h"
#include "base/NameKind.h"
#include "base/PathRules.h"
#include "engine/sound/Log.h"

// QtCriticalMsg: nothing below a critical line, and none of those is
// written, shows until a rule switches it on.
Q_LOGGING_CATEGORY(lcEngine, "quavix.engine", QtCriticalMsg)

namespace {

Q_LOGGING_CATEGORY(lcSoundLibrary, "quavix.sound.library", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSoundNet, "quavix.sound.net", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSoundDecode, "quavix.sound.decode", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSoundOutput, "quavix.sound.output", QtCriticalMsg)

const QLoggingCategory& category(snd::LogRoom room)
{
    switch (room) {
    case snd::LogRoom::Net:
        return lcSoundNet();
    case snd::LogRoom::Decode:
        return lcSoundDecode();
    case snd::LogRoom::Output:
        return lcSoundOutput();
    case snd::LogRoom::Library:
        break;
    }
    return lcSoundLibrary();
}

QtMsgType messageType(snd::LogLevel level)
{
    switch (level) {
    case snd::LogLevel::Debug:
        return QtDebugMsg;
    case snd::LogLevel::Info:
        return QtInfoMsg;
    case snd::LogLevel::Warning:
        break;
    }
    return QtWarningMsg;
}

// Asked on the devices' threads too: the categories exist by then, so this
// is a load of their flags.
bool enabled(snd::LogRoom room, snd::LogLevel level) noexcept
{
    return category(room).isEnabled(messageType(level));
}

// A line that cannot be written (out of memory) is lost; nothing is
// thrown into the library's threads.
void write(snd::LogRoom room, snd::LogLevel level, const char* text) noexcept
{
    const QLoggingCategory& to = category(room);
    try {
        switch (level) {
        case snd::LogLevel::Debug:
            qCDebug(to, "%s", text);
            return;
        case snd::LogLevel::Info:
            qCInfo(to, "%s", text);
            return;
        case snd::LogLevel::Warning:
            qCWarning(to, "%s", text);
            return;
        }
    } catch (...) {
    }
}

constexpr snd::LogSink kSink{&enabled, &write};

// What the file system says of a local file that did not open.
const char* whyFileFailed(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return "no such file";
    if (file.isDir())
        return "it is a folder";
    if (!file.isFile())
        return "it is no regular file";
    if (!file.isReadable())
        return "it may not be read";
    return "no decoder plays it";
}

}  // namespace

void LogOpenResult(const QString& name, bool opened)
{
    qCDebug(lcEngine, "%s %s", opened ? "opened" : "did not open", qUtf8Printable(name));
    if (opened)
        return;
    if (IsInternetAddress(name))
        qCWarning(lcEngine, "an address did not open");
    else if (IsCdAddress(name) || UpperCaseAscii(ExtractFileExt(name)) == QLatin1String(".CDA"))
        qCWarning(lcEngine, "a CD track did not open");
    else
        qCWarning(lcEngine, "a file did not open: %s", whyFileFailed(name));
}

void InstallSoundLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const snd::LogRoom room :
             {snd::LogRoom::Library, snd::LogRoom::Net, snd::LogRoom::Decode, snd::LogRoom::Output})
            category(room);
        snd::setLogSink(&kSink);
    });
}
