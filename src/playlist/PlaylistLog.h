#pragma once
// The playlist's log category, quavix.playlist: silent unless switched on
// (QT_LOGGING_RULES, or the player's --log).

#include <QLoggingCategory>
#include <QStringView>

#include <array>

Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)

// What one reading of a playlist left out: each entry at Debug as it goes
// (with its text), and all of them in one line at Warning by report().
class TDroppedEntries {
public:
    enum Reason {
        PastCount,     // a PLS entry numbered past NumberOfEntries
        NoFile,        // a PLS entry with a title or length but no file
        NamesNothing,  // no file here, and no address or CD track either
        PastLimit,     // past the most a list from the network may hold
    };

    void note(Reason reason, QStringView entry);
    void report() const;

private:
    std::array<int, 4> FCount{};
};
