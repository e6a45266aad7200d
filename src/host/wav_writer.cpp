#include "host/wav_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>
#include <vector>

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
    put32(p + 4, 36 + dataBytes);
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
    partPath_ = path_;
    partPath_ += ".part";
    out_.open(partPath_, std::ios::binary | std::ios::trunc);
    if (!out_) {
        std::fprintf(stderr, "korvalix: cannot write the audio file %s\n", utf8Of(path_).c_str());
        return;
    }
    auto h = header(0);
    out_.write(reinterpret_cast<const char*>(h.data()), h.size());
}

WavWriter::~WavWriter() {
    // A run that never came to its end (a script that could not be read)
    // leaves no file behind.
    if (!out_.is_open()) return;
    out_.close();
    std::error_code error;
    std::filesystem::remove(partPath_, error);
}

void WavWriter::play(std::span<const int16_t> samples) {
    if (!out_.is_open() || full_) return;
    if (samples.size() > maxSamples - samples_) {
        samples = samples.first(maxSamples - samples_);
        full_ = true;
        std::fprintf(stderr, "korvalix: the audio file %s is full; the rest goes unrecorded\n", utf8Of(path_).c_str());
    }
    // Little-endian on every host, whatever this one is.
    std::vector<uint8_t> bytes(samples.size() * bytesPerFrame);
    for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes[i * 2], uint16_t(samples[i]));
    out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    samples_ += samples.size();
}

void WavWriter::finish() {
    if (!out_.is_open()) return;
    auto h = header(samples_);
    out_.seekp(0);
    out_.write(reinterpret_cast<const char*>(h.data()), h.size());
    out_.close();
    std::error_code error;
    if (out_.fail()) {
        std::fprintf(stderr, "korvalix: cannot write the audio file %s\n", utf8Of(path_).c_str());
        std::filesystem::remove(partPath_, error);
        return;
    }
    std::filesystem::rename(partPath_, path_, error);
    // The audio is whole; if it cannot take its name it stays where it is.
    if (error)
        std::fprintf(stderr, "korvalix: cannot name the audio file %s (%s); it is left in %s\n", utf8Of(path_).c_str(),
                     error.message().c_str(), utf8Of(partPath_).c_str());
}

}  // namespace korvalix
