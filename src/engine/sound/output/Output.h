#pragma once
// Output devices. Each pulls mixed frames from the Mixer at OUTPUT_RATE,
// stereo.
//
// One rule for which thread renders: the output's own (the sound server's
// loop, SDL's callback, the pacer; for ManualOutput, whoever calls render).
// Every mix, every render again of what was queued and every take-back of
// it is made there and nowhere else. The control thread's start, setIdle
// and refresh note what they ask and wake that thread: they never mix, and
// never wait for a render in progress, so a command costs the window's
// thread no mixing and no lock the output's thread holds while it mixes.
// stop may wait for the render in progress to end. A change is heard as
// soon as that thread has made it: the sound server's is woken for it,
// SDL's makes it at its next period, the null output at its next block.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/SoundConstants.h"
#include "engine/sound/mix/Mixer.h"
#include "engine/sound/output/Pacer.h"

namespace snd {

class Output;
class Requeue;

// How the sound changed, for an output that queues sound ahead.
enum class Change {
    Mix,    // a channel paused, stopped or went: its queued sound goes
    Start,  // a channel plays, or moved: its sound replaces the queue once decoded
    Gain,   // the master volume
};

// A device the sound may go to: a sink of the sound server, or one of SDL's.
struct OutputDevice {
    std::string name;         // what it is chosen by, and kept by
    std::string description;  // what people read
    bool operator==(const OutputDevice&) const = default;
};

// The devices last heard of. serial changes whenever the list does; heard
// is false until the list was first read (or while the server is gone).
struct OutputDeviceList {
    uint64_t serial = 0;
    bool heard = false;
    std::vector<OutputDevice> devices;
};

// At most this many devices are kept and listed; a server with more lists
// the first ones it gives.
inline constexpr size_t kMaxOutputDevices = 100;

// Makes the output device when the library is initialised. The default one
// is the real device (openDeviceOutput).
using OutputFactory = std::function<std::unique_ptr<Output>(Mixer&, uint32_t rate)>;

class Output {
public:
    explicit Output(Mixer& mixer) : FMixer(mixer) {}
    virtual ~Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    virtual bool start() = 0;  // begin pulling
    virtual void stop() = 0;   // halt; may be started again
    // Nothing is playing: a started output may rest instead of mixing
    // silence, so an idle player costs no CPU. False when it cannot play
    // again (its device would not open once more).
    virtual bool setIdle(bool) { return true; }
    // Frames handed out but not yet heard.
    virtual int latencyFrames() const { return 0; }
    // Control thread, after the change: sound queued but not yet heard is
    // to be replaced by the sound as it now is, so the change is heard at
    // once. Returns before it is made, on the output's thread.
    virtual void refresh(Change) {}
    // Any thread: nothing takes the sound (the sound server went away, and
    // is being looked for again, or no device would open), though tracks
    // go on and end in real time.
    virtual bool deviceMissing() const { return false; }
    // Control thread. The device to play to by its name, empty for the
    // system's default (followed as it changes); a device that is not
    // there plays on the default until it comes. Waits on nothing.
    virtual void setDevice(const std::string&) {}
    // Control thread: the devices last heard of; the first call starts
    // listening for them. Waits on nothing.
    virtual OutputDeviceList devices() { return {}; }
    // Any thread: a device is chosen, the list is known, and the device is
    // not in it, so the sound plays on the default.
    virtual bool deviceAbsent() const { return false; }

protected:
    Mixer& FMixer;
};

// The default device: the sound server, or SDL2 where none runs, opened
// when something first plays; a device that will not open then is met by
// the library's fall-back to the null output.
std::unique_ptr<Output> openDeviceOutput(Mixer& mixer, uint32_t rate);

// No device: pulls in real time on its own thread, so tracks advance and end
// exactly as they would with sound. It queues only the block being paced,
// so a change needs no refresh: the next block has it.
class NullOutput : public Output {
public:
    explicit NullOutput(Mixer& mixer);
    bool start() override;
    void stop() override;
    bool setIdle(bool idle) override;
    int latencyFrames() const override;
    bool deviceMissing() const override { return true; }

private:
    Pacer FPacer;
};

// Pulled by hand: render() mixes the next frames on the calling thread
// through the same render a device calls, after waiting for the decoders to
// have them ready, so tests are deterministic and faster than real time.
// Given a queue, it keeps that many frames rendered ahead of what it hands
// out, as a device's queue holds them, and a change replaces them from the
// next frame handed out as a device output replaces its queue. The thread
// that calls render is its output's thread.
class ManualOutput : public Output {
public:
    explicit ManualOutput(Mixer& mixer, int queuedFrames = 0);
    ~ManualOutput() override;
    bool start() override { return true; }
    void stop() override {}
    int latencyFrames() const override { return FQueued; }
    // Made by the next render, as a device's thread makes it; a sound
    // that starts is waited for there.
    void refresh(Change change) override;
    // Interleaved stereo frames.
    std::vector<float> render(int frames);
    void render(float* out, int frames);
    // Blocks until each playing channel has the next `frames` (at most a
    // mixer block) decoded, as Channel::waitForDecoder says; render does
    // this before each block.
    void waitForDecoders(int frames);

private:
    void makeChanges();

    const int FQueued;
    std::unique_ptr<Requeue> FQueue;  // with a queue
    std::atomic<unsigned> FChanges{0};  // bits of Change asked for
    std::vector<float> FScratch;
    int64_t FHanded = 0;
};

// The factory tests give the library; keeps the made output reachable.
OutputFactory manualOutputFactory(int queuedFrames = 0);

}  // namespace snd
