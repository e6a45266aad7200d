#pragma once
// --audio-out FILE.wav: the sound rendered in virtual time, as a 44.1 kHz
// mono 16-bit PCM WAV file. The samples go to a temporary beside the target
// as they come; when the program ends the header gets its sizes and the file
// takes its name, so an older file of that name is never left half written.
// A writer that is never finished leaves nothing. A target that is no
// regular file (a pipe) gets the samples directly, under a streaming header.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "platform/host_files.hpp"
#include "sound/sound_system.hpp"

namespace korvalix {

class WavWriter : public AudioOutput {
public:
    explicit WavWriter(std::filesystem::path path);
    ~WavWriter() override;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False when the file could not be started (a message has been printed).
    bool opened() const { return error_ == 0; }
    // True once the file could not be written (a message has been printed):
    // the run then ends with status 1.
    bool failed() const { return error_ != 0; }

    void play(std::span<const int16_t> samples) override;
    void finish() override;

    uint64_t samplesWritten() const { return samples_; }

private:
    std::filesystem::path path_;
    bool put(std::span<const uint8_t> bytes);
    std::optional<ReplacingFile> file_;
    int direct_ = -1;
    int error_ = 0;
    bool finished_ = false;
    uint64_t samples_ = 0;
    bool full_ = false;
};

}  // namespace korvalix
