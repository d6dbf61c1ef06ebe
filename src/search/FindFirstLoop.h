#pragma once
// One listing of one wildcard path ("/music/*.*"), each entry reported to
// OnFind, whose Cancel ends the loop. Runs on the GUI thread.

#include <cstdint>
#include <functional>
#include <stdexcept>

#include <QObject>
#include <QString>

#include "search/FindData.h"

class EFindFirstLoopCancel : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFindFirstLoop;
using TFindFirstLoopOnFind = std::function<void(TFindFirstLoop& sender, const TFindData& data, bool& cancel)>;

class TFindFirstLoop : public QObject {
public:
    static constexpr uint32_t kErrorCancelled = 1223;

    explicit TFindFirstLoop(QObject* owner = nullptr);

    const QString& Path() const { return FPath; }
    // Ignored while the loop runs.
    void SetPath(const QString& path);

    TFindFirstLoopOnFind OnFind;
    bool ExceptionOnCancel = false;
    // For a loop that looks only for folders: entries the listing already
    // knows to be no folder come with their name and kind only, not their
    // times, size and rights.
    bool FolderDetailsOnly = false;

    bool Busy() const { return FBusy; }

    // 0 when done (also when nothing matched or the folder cannot be read),
    // 1223 when OnFind cancelled, else the system's error number of a
    // listing that failed part way. Without OnFind nothing is listed.
    virtual uint32_t Run();

private:
    QString FPath;
    bool FBusy = false;
};
