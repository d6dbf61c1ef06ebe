/*
 * Walks the entries that match one wildcard path and hands each to a callback, which can stop the
 * walk through its cancel argument. Run holds a busy flag for the whole walk and SetPath checks
 * it, so the path stays fixed meanwhile. A cancel leaves Run as an exception or as a return code,
 * as the caller chose.
 */
#include "search/FindFirstLoop.h"

#include <cstring>

#include "search/FolderListing.h"
#include "search/SearchLog.h"

namespace {

// Clears the busy flag on every way out, a handler's exception included.
class BusyScope {
public:
    explicit BusyScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~BusyScope() { FFlag = false; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& FFlag;
};

}  // namespace

TFindFirstLoop::TFindFirstLoop(QObject* owner) : QObject(owner) {}

void TFindFirstLoop::SetPath(const QString& path)
{
    if (!FBusy)
        FPath = path;
}

uint32_t TFindFirstLoop::Run()
{
    if (!OnFind)
        return 0;
    const BusyScope busy(FBusy);
    // A copy, so a handler may reassign OnFind without ending its own call.
    const TFindFirstLoopOnFind handler = OnFind;
    bool cancel = false;
    // The names are collected here, before the first callback, so files a handler adds or removes
    // do not change which names follow.
    TFolderListing listing(FPath,
                           FolderDetailsOnly ? TFolderListing::Details::FoldersOnly : TFolderListing::Details::Full);
    TFindData data;
    bool first = true;
    while (listing.next(data)) {
        handler(*this, data, cancel);
        if (cancel) {
            if (ExceptionOnCancel)
                throw EFindFirstLoopCancel(first ? "TFindFirstLoop Cancelled" : "Search Canceled");
            return kErrorCancelled;
        }
        first = false;
    }
    if (listing.opened() && listing.error() != 0) {
        qCWarning(lcSearch, "listing a folder ended early: %s", std::strerror(listing.error()));
        qCDebug(lcSearch, "ended early: %s", qUtf8Printable(FPath));
    }
    return listing.opened() ? uint32_t(listing.error()) : 0;
}
