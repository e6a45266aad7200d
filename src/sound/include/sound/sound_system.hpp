#pragma once
// Sound as the port offers it (--sound): the emulated chip on the FM ports,
// its audio rendered in virtual time and handed to an output (the speakers
// or a WAV file) at every sync of the machine: each keyboard poll, each step
// of a wait and each 70 Hz scan-out.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/host.hpp"
#include "platform/timing.hpp"
#include "sound/fm_sound.hpp"

namespace korvalix {

struct Machine;

// Where the rendered audio goes: mono 16-bit samples at FmSound::sampleRate,
// in order, with no gaps.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void play(std::span<const int16_t> samples) = 0;
    // The program ends: nothing more comes.
    virtual void finish() {}
};

class SoundSystem final : public AudioStream {
public:
    explicit SoundSystem(AudioOutput& output) : output_(output) {}
    ~SoundSystem() override;
    SoundSystem(const SoundSystem&) = delete;
    SoundSystem& operator=(const SoundSystem&) = delete;

    // Puts the chip on the machine's FM ports and the sound on its syncs
    // (and takes both off again when the sound system goes).
    void attach(Machine& machine);
    // Renders everything up to the virtual time `now` and hands it over.
    void update(cost::Picos now) override;
    // Renders up to `now` and closes the output.
    void finish(cost::Picos now);

    FmSound& chip() { return chip_; }

private:
    AudioOutput& output_;
    FmSound chip_;
    Machine* machine_ = nullptr;
    std::vector<int16_t> block_;
    bool finished_ = false;
};

}  // namespace korvalix
