#pragma once
// The page's speakers: WebAudio, which browsers start only after the
// player's first key or touch. Until then the sound is dropped, so the
// game's timing never waits for it; the mute control silences the output only.
#include "sound/sound_system.hpp"

namespace korvalix {

class WebAudio : public AudioOutput {
public:
    void play(std::span<const int16_t> samples) override;
};

}  // namespace korvalix
