#include "host/web/web_audio.hpp"

#include <emscripten.h>

// clang-format off
EM_JS(void, korvalixPlay, (const int16_t* samples, int count), {
    KorvalixPage.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
// clang-format on

namespace korvalix {

void WebAudio::play(std::span<const int16_t> samples) {
    if (!samples.empty()) korvalixPlay(samples.data(), static_cast<int>(samples.size()));
}

}  // namespace korvalix
