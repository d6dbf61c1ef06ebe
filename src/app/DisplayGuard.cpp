#include "app/DisplayGuard.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    QByteArray function;
    int line;
    QString text;
};

// Only the GUI thread runs while the application object is made.
std::vector<HeldMessage>& heldMessages()
{
    static std::vector<HeldMessage> messages;
    return messages;
}

QString firstLine(const QString& text)
{
    return text.section(QLatin1Char('\n'), 0, 0).trimmed();
}

// Qt's own words on what failed: its first complaint about the platform
// ("could not connect to display :9"), else the first line of its last.
QString reason(const QString& fatal)
{
    // Qt names the plugin it lacks, not the package that brings it.
    for (const HeldMessage& m : heldMessages()) {
        if (m.text.contains(QLatin1String("Could not find the Qt platform plugin \"wayland")))
            return QStringLiteral("the Wayland platform plugin is not installed (install qt6-wayland, or run it "
                                  "under X11 or XWayland)");
        if (m.text.contains(QLatin1String("Could not load the Qt platform plugin \"wayland")))
            return QStringLiteral("no Wayland compositor answers on WAYLAND_DISPLAY=%1")
                .arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
    }
    for (const HeldMessage& m : heldMessages()) {
        if (m.category.startsWith("qt.qpa") && !firstLine(m.text).isEmpty())
            return firstLine(m.text);
    }
    return firstLine(fatal);
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Qt would abort next; nothing has started that needs ending.
        std::fprintf(stderr, "quavix: cannot show the window: %s\n", reason(text).toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages().push_back({type, QByteArray(context.category), QByteArray(context.file),
                              QByteArray(context.function), context.line, text});
}

const char* orNull(const QByteArray& bytes)
{
    return bytes.isEmpty() ? nullptr : bytes.constData();
}

}  // namespace

DisplayGuard::DisplayGuard() : FPrevious(qInstallMessageHandler(holdMessage)) {}

DisplayGuard::~DisplayGuard()
{
    qInstallMessageHandler(FPrevious);
    std::vector<HeldMessage> messages;
    messages.swap(heldMessages());
    for (const HeldMessage& m : messages) {
        const QMessageLogContext context(orNull(m.file), m.line, orNull(m.function), orNull(m.category));
        if (FPrevious)
            FPrevious(m.type, context, m.text);
        else
            std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
    }
}
