#include "host/sdl/sdl_audio.hpp"

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "sound/fm_sound.hpp"

namespace korvalix {

QueueFix keepQueue(std::size_t queued, std::size_t zeroRun, std::span<const int16_t> block) {
    const std::size_t level = queued + block.size();
    std::size_t lead = 0;
    while (lead < block.size() && block[lead] == 0) ++lead;
    const std::size_t silence = zeroRun + lead;
    QueueFix fix;
    if (level < SdlAudio::lowQueue) {
        if (silence >= SdlAudio::minSilence || level < SdlAudio::emptyQueue)
            fix.silenceBefore = SdlAudio::targetQueue - level;
    } else if (level > SdlAudio::highQueue) {
        const std::size_t excess = level - SdlAudio::targetQueue;
        if (silence >= SdlAudio::minSilence) fix.dropFront = std::min({excess, lead, silence - SdlAudio::minSilence});
        if (level > SdlAudio::overfullQueue) fix.dropFront = std::min(excess, block.size());
    }
    return fix;
}

namespace {

// The audio libraries under SDL (ALSA, PulseAudio, JACK) write their own
// complaints on stderr when they find no device; the player gets one line of
// ours instead. Windows names the null device NUL and its descriptor calls
// carry an underscore.
#ifdef _WIN32
constexpr const char* nullDevice = "NUL";
constexpr int stderrNumber = 2;
int duplicate(int fd) { return ::_dup(fd); }
int duplicateOnto(int fd, int onto) { return ::_dup2(fd, onto); }
int openNull() { return ::_open(nullDevice, _O_WRONLY | _O_NOINHERIT); }
void closeDescriptor(int fd) { ::_close(fd); }
#else
constexpr const char* nullDevice = "/dev/null";
constexpr int stderrNumber = STDERR_FILENO;
int duplicate(int fd) { return ::dup(fd); }
int duplicateOnto(int fd, int onto) { return ::dup2(fd, onto); }
int openNull() { return ::open(nullDevice, O_WRONLY | O_CLOEXEC); }
void closeDescriptor(int fd) { ::close(fd); }
#endif

class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = duplicate(stderrNumber);
        const int null = openNull();
        if (saved_ >= 0 && null >= 0) duplicateOnto(null, stderrNumber);
        if (null >= 0) closeDescriptor(null);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        duplicateOnto(saved_, stderrNumber);
        closeDescriptor(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace

SdlAudio::SdlAudio() {
    {
        QuietStderr quiet;
        openDevice();
    }
    if (device_ == 0) std::fprintf(stderr, "korvalix: no audio device; playing on silent\n");
}

void SdlAudio::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{};
    want.freq = FmSound::sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = deviceSamples;
    // No changes allowed: SDL converts to whatever the device wants, so the
    // queue always takes our own samples.
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SdlAudio::~SdlAudio() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::size_t SdlAudio::queuedSamples() const { return SDL_GetQueuedAudioSize(device_) / sizeof(int16_t); }

void SdlAudio::queue(const int16_t* samples, std::size_t count) {
    if (count == 0) return;
    SDL_QueueAudio(device_, samples, Uint32(count * sizeof(int16_t)));
    std::size_t trailing = 0;
    while (trailing < count && samples[count - 1 - trailing] == 0) ++trailing;
    zeroRun_ = trailing == count ? zeroRun_ + count : trailing;
}

void SdlAudio::queueSilence(std::size_t count) {
    if (silence_.size() < count) silence_.assign(count, 0);
    queue(silence_.data(), count);
}

void SdlAudio::play(std::span<const int16_t> samples) {
    if (device_ == 0) return;
    if (!started_) {
        // The device starts with the queue at its target, never empty.
        queueSilence(targetQueue);
        queue(samples.data(), samples.size());
        SDL_PauseAudioDevice(device_, 0);
        started_ = true;
        return;
    }
    QueueFix fix = keepQueue(queuedSamples(), zeroRun_, samples);
    queueSilence(fix.silenceBefore);
    samples = samples.subspan(fix.dropFront);
    queue(samples.data(), samples.size());
}

void SdlAudio::finish() {
    if (device_ == 0 || !started_) return;
    // Let the last effect play out, as far as the queue holds it (a fraction of a second).
    for (int wait = 0; wait < 50 && queuedSamples() > 0; ++wait) SDL_Delay(10);
    started_ = false;
}

}  // namespace korvalix
