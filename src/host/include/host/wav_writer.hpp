#pragma once
// --audio-out FILE.wav: the sound rendered in virtual time, as a 44.1 kHz
// mono 16-bit PCM WAV file. The samples go to a file beside the target as
// they come; when the program ends the header gets its sizes and the file
// takes its name, so an older file of that name is never left half written.
// A writer that is never finished leaves nothing.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>

#include "sound/sound_system.hpp"

namespace korvalix {

class WavWriter : public AudioOutput {
public:
    explicit WavWriter(std::filesystem::path path);
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False when the file could not be started (a message has been printed).
    bool opened() const { return out_.is_open(); }

    void play(std::span<const int16_t> samples) override;
    void finish() override;

    uint64_t samplesWritten() const { return samples_; }

private:
    std::filesystem::path path_;
    std::filesystem::path partPath_;
    std::ofstream out_;
    uint64_t samples_ = 0;
    bool full_ = false;
};

}  // namespace korvalix
