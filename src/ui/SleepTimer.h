#pragma once
// The sleep timer: when playback is to stop, and how far the fade before
// the stop should have come by now. Set from the options submenu and kept
// for this run only. By minutes it counts the time that passes, playing,
// paused or stopped, as a clock on the wall would; at the end of a track
// or of the list it goes by the track's own place, so a pause holds it and
// a seek moves it. Runs on the window's thread.

#include <cstdint>
#include <functional>

enum class SleepMode { Off, Minutes, TrackEnd, ListEnd };

// Where the player stands, as the window sees it.
struct TSleepPlace {
    bool open = false;  // a track is playing or paused
    int positionMs = 0;
    int lengthMs = 0;        // 0 or less: not known (a live stream)
    bool lastEntry = false;  // the track after which the list would start over
};

// The fade the output should have: silence after leftMs, the last lengthMs
// of it on the fade's curve; lengthMs 0 for none.
struct TSleepFade {
    int leftMs = 0;
    int lengthMs = 0;
    bool operator==(const TSleepFade&) const = default;
};

class TSleepTimer {
public:
    static constexpr int kFadeMs = 30000;
    // The fade is handed to the output this long before it begins (it
    // begins at its exact frame there), so a late tick does not delay it.
    static constexpr int kFadeLeadMs = 1000;

    // Ms of a clock that never goes back.
    using Clock = std::function<int64_t()>;

    TSleepTimer();

    // For tests: another clock, a shorter fade.
    void SetClock(Clock clock) { FClock = std::move(clock); }
    void SetFadeLength(int ms) { FFadeMs = ms; }
    int FadeLength() const { return FFadeMs; }

    void StopAfter(int minutes);
    void StopAtTrackEnd() { set(SleepMode::TrackEnd); }
    void StopAtListEnd() { set(SleepMode::ListEnd); }
    void Cancel() { set(SleepMode::Off); }
    SleepMode Mode() const { return FMode; }
    int Minutes() const { return FMinutes; }

    // Ms until the stop; -1 when it does not fall within this track (or
    // is not known: a stream's length).
    int64_t LeftMs(const TSleepPlace& place) const;
    // The fade as it should be heard now.
    TSleepFade Fade(const TSleepPlace& place) const;
    // By minutes: the time is up.
    bool Due() const;
    // The track that ends now is the one the timer stops after.
    bool StopsAtEnd(const TSleepPlace& place) const;

private:
    void set(SleepMode mode);
    bool thisTrack(const TSleepPlace& place) const;

    Clock FClock;
    SleepMode FMode = SleepMode::Off;
    int FMinutes = 0;
    int64_t FDeadline = 0;  // by FClock
    int FFadeMs = kFadeMs;
};
