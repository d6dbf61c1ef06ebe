/*
 * Tallies by reason what a playlist reading leaves out, so that single debug lines and one closing
 * warning come from the same calls to note().
 */
#include "playlist/PlaylistLog.h"

#include <QStringList>

#include <numeric>

// QtCriticalMsg: nothing below a critical line, and none of those is
// written, shows until a rule switches it on.
Q_LOGGING_CATEGORY(lcPlaylist, "quavix.playlist", QtCriticalMsg)

namespace {

// Indexed by Reason, so the texts must keep the enum's order and match FCount in number.
constexpr const char* kReasons[] = {"past NumberOfEntries", "without a file", "naming no file or address",
                                    "past the limit of a list from the network"};

}  // namespace

void TDroppedEntries::note(Reason reason, QStringView entry)
{
    // Counts even with debug output off, since report() needs only the warning level.
    ++FCount[size_t(reason)];
    qCDebug(lcPlaylist, "left out, %s: %s", kReasons[reason], qUtf8Printable(entry.toString()));
}

void TDroppedEntries::report() const
{
    const int all = std::accumulate(FCount.begin(), FCount.end(), 0);
    if (all == 0 || !lcPlaylist().isWarningEnabled())
        return;
    // Reasons with a zero count are skipped: counts 2, 0, 1, 0 give "left out 3 entries: 2 past
    // NumberOfEntries, 1 naming no file or address".
    QStringList parts;
    for (size_t i = 0; i < FCount.size(); ++i) {
        if (FCount[i] > 0)
            parts << QStringLiteral("%1 %2").arg(FCount[i]).arg(QLatin1String(kReasons[i]));
    }
    qCWarning(lcPlaylist, "a playlist left out %d %s: %s", all, all == 1 ? "entry" : "entries",
              qUtf8Printable(parts.join(QStringLiteral(", "))));
}
