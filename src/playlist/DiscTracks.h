#pragma once
// Audio CDs named in one add (cdda:// addresses, drives by their device
// paths): one object reads each disc's table of contents and CD-Text off
// the window's thread, as a real drive may take seconds to spin up, into
// the entries the disc stands for.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/CdAddress.h"
#include "engine/sound/bytes/CdDrive.h"
#include "playlist/PlayListClass.h"

class DiscTracks {
public:
    // What the discs read as, one list per disc in the order given.
    using Done = std::function<void(std::vector<TPlaylist> read)>;
    // Reads the disc in a drive (snd::readCdDisc), on the reading thread.
    using Reader = std::function<bool(const std::string& drive, snd::CdDiscInfo& disc)>;

    // The entries of a disc: each audio track in order, or only `track`
    // unless it is 0, named by its address, titled "Performer - Title" (or
    // the title alone) from CD-Text, else "Track NN", with its length in
    // whole seconds.
    static TPlaylist entriesOf(const snd::CdDiscInfo& disc, int track);

    // Starts reading. An empty drive is the default drive. A disc that is
    // not there (no drive, no disc, no audio track) reads as no entries.
    // done runs on the main thread's event loop once every disc is read.
    DiscTracks(std::vector<CdAddress> discs, Done done, Reader read = snd::readCdDisc);
    // Gives the reading up at once: done never runs. The drive library
    // cannot be interrupted, and a drive may take seconds to answer, so a
    // disc being read is left to its thread, which ends on its own.
    ~DiscTracks();
    DiscTracks(const DiscTracks&) = delete;
    DiscTracks& operator=(const DiscTracks&) = delete;

private:
    struct Shared;

    // Worker thread.
    static void work(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> FShared;
};
