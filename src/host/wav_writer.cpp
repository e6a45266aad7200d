#include "host/wav_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/host_file.hpp"
#include "platform/last_words.hpp"
#include "platform/wide_text.hpp"
#include "sound/fm_sound.hpp"

namespace korvalix {

namespace {

constexpr uint32_t headerBytes = 44;
constexpr uint16_t channels = 1;
constexpr uint16_t bitsPerSample = 16;
constexpr uint16_t bytesPerFrame = channels * bitsPerSample / 8;
// A RIFF file counts its size in 32 bits: about 13 hours of audio.
constexpr uint64_t maxSamples = (0xFFFFFFFFull - headerBytes) / bytesPerFrame;

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

std::array<uint8_t, headerBytes> header(uint64_t samples) {
    const uint32_t dataBytes = uint32_t(samples * bytesPerFrame);
    std::array<uint8_t, headerBytes> h{};
    uint8_t* p = h.data();
    std::copy_n("RIFF", 4, p);
    put32(p + 4, uint32_t(std::min<uint64_t>(36ull + dataBytes, 0xFFFFFFFFull)));
    std::copy_n("WAVEfmt ", 8, p + 8);
    put32(p + 16, 16);  // the PCM format block
    put16(p + 20, 1);   // PCM
    put16(p + 22, channels);
    put32(p + 24, FmSound::sampleRate);
    put32(p + 28, FmSound::sampleRate * bytesPerFrame);
    put16(p + 32, bytesPerFrame);
    put16(p + 34, bitsPerSample);
    std::copy_n("data", 4, p + 36);
    put32(p + 40, dataBytes);
    return h;
}

}  // namespace

WavWriter::WavWriter(std::filesystem::path path) : path_(std::move(path)) {
    // A pipe, a terminal or a device takes the audio as it comes, with the
    // sizes a stream gives when it cannot know them; a file takes its name
    // only when whole, as every output does.
    direct_ = openDirectOutput(path_, error_);
    if (direct_ < 0 && !error_) {
        const std::filesystem::path target = throughLinks(path_);
        const HostFolder folder = HostFolder::open(target.parent_path().empty() ? "." : target.parent_path());
        if (!folder.valid()) {
            error_ = errno ? errno : ENOENT;
        } else {
            removeStaleTemporaries(folder, utf8Of(target.filename()));
            file_.emplace(folder, utf8Of(target.filename()));
            error_ = file_->error();
        }
    }
    if (error_) {
        sayOnStderr("cannot write the audio file " + escapeControlBytes(utf8Of(path_)) + ": " + std::strerror(error_));
        file_.reset();
        return;
    }
    auto h = header(file_ ? 0 : maxSamples);
    put(h);
}

WavWriter::~WavWriter() {
    // A run that never came to its end (a script that could not be read)
    // leaves no file behind: the temporary goes with file_.
    if (direct_ >= 0) closeDirect(direct_);
}

bool WavWriter::put(std::span<const uint8_t> bytes) {
    if (error_) return false;
    if (file_) {
        error_ = file_->write(bytes);
        return error_ == 0;
    }
    error_ = writeDirect(direct_, bytes);
    return error_ == 0;
}

void WavWriter::play(std::span<const int16_t> samples) {
    if (!opened() || full_) return;
    if (samples.size() > maxSamples - samples_) {
        samples = samples.first(maxSamples - samples_);
        full_ = true;
        sayOnStderr("the audio file " + escapeControlBytes(utf8Of(path_)) + " is full; the rest goes unrecorded");
    }
    // Little-endian on every host, whatever this one is.
    std::vector<uint8_t> bytes(samples.size() * bytesPerFrame);
    for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes[i * 2], uint16_t(samples[i]));
    put(bytes);
    samples_ += samples.size();
}

void WavWriter::finish() {
    if (finished_ || (!file_ && direct_ < 0)) return;
    finished_ = true;
    if (file_) {
        auto h = header(samples_);
        if (!error_) error_ = file_->writeAt(0, h);
        if (!error_) error_ = file_->commit();
    }
    if (error_) {
        sayOnStderr("cannot write the audio file " + escapeControlBytes(utf8Of(path_)) + ": " + std::strerror(error_));
        file_.reset();
    }
}

}  // namespace korvalix
