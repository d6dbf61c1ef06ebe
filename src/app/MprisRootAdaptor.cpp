/*
 * Answers the desktop's questions about the player's identity with fixed strings and the service's
 * static lists, and hands the two window commands to the service.
 */
#include "app/MprisRootAdaptor.h"

#include "app/MprisService.h"

MprisRootAdaptor::MprisRootAdaptor(MprisService& service) : QDBusAbstractAdaptor(&service), FService(service) {}

QString MprisRootAdaptor::Identity() const
{
    return QStringLiteral("Quavix");
}

// The name of the installed .desktop file, without its extension.
QString MprisRootAdaptor::DesktopEntry() const
{
    return QStringLiteral("quavix");
}

QStringList MprisRootAdaptor::SupportedUriSchemes() const
{
    return MprisService::UriSchemes();
}

QStringList MprisRootAdaptor::SupportedMimeTypes() const
{
    return MprisService::MimeTypes();
}

void MprisRootAdaptor::Raise()
{
    // The service ignores this once the window is quitting.
    FService.Raise();
}

void MprisRootAdaptor::Quit()
{
    FService.Quit();
}
