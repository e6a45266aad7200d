#pragma once
// The speakers: the rendered sound goes into SDL's audio queue at 44.1 kHz,
// mono. The game renders in virtual time and the host keeps real time in
// step, so what comes in matches what the device plays out; the queue holds
// about 2048 samples (46 ms) so the small mismatches of a moment never let
// it run dry, which would click. Where no audio device opens the game plays
// on silent after one line on stderr.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sound/fm_sound.hpp"
#include "sound/sound_system.hpp"

namespace korvalix {

// How a block is queued: silence put before it, or samples dropped from its
// front. The queue is steered back to its target only inside silence (at
// least `minSilence` zero samples around the join), so a correction is never
// heard; only a queue about to run dry, or one a quarter second too long,
// is mended mid-sound.
struct QueueFix {
    std::size_t silenceBefore = 0;
    std::size_t dropFront = 0;
    bool operator==(const QueueFix&) const = default;
};

// `queued`: samples still in the queue; `zeroRun`: silent samples at its end.
QueueFix keepQueue(std::size_t queued, std::size_t zeroRun, std::span<const int16_t> block);

class SdlAudio : public AudioOutput {
public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool opened() const { return device_ != 0; }

    void play(std::span<const int16_t> samples) override;
    void finish() override;

    // How far the queue should be filled, and the band it may wander in
    // before it is brought back (only where the sound is silent).
    static constexpr std::size_t targetQueue = 2048;
    static constexpr std::size_t lowQueue = 1024;
    static constexpr std::size_t highQueue = 4096;
    // The device takes 441 samples at a time: a whole 10 ms, which drivers
    // that time themselves in milliseconds keep exactly. With less than that
    // left the queue runs dry before the next block comes.
    static constexpr int deviceSamples = 441;
    static constexpr std::size_t emptyQueue = deviceSamples;
    static constexpr std::size_t overfullQueue = FmSound::sampleRate / 4;
    // A correction goes only where this much silence surrounds it: a note's
    // waveform has flat stretches of zeros too, but this long only once the
    // note has all but faded.
    static constexpr std::size_t minSilence = 1024;

private:
    void openDevice();
    std::size_t queuedSamples() const;
    void queue(const int16_t* samples, std::size_t count);
    void queueSilence(std::size_t count);

    SDL_AudioDeviceID device_ = 0;
    bool started_ = false;
    std::size_t zeroRun_ = 0;  // silent samples at the end of what was queued
    std::vector<int16_t> silence_;
};

}  // namespace korvalix
