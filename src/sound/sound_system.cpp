#include "sound/sound_system.hpp"

#include "platform/machine.hpp"

namespace korvalix {

SoundSystem::~SoundSystem() {
    if (!machine_) return;
    machine_->ports.attachFmChip(nullptr);
    machine_->attachAudio(nullptr);
}

void SoundSystem::attach(Machine& machine) {
    machine_ = &machine;
    machine.ports.attachFmChip(&chip_);
    machine.attachAudio(this);
}

void SoundSystem::update(cost::Picos now) {
    if (finished_) return;
    block_.clear();
    if (chip_.render(now, block_) > 0) output_.play(block_);
}

void SoundSystem::finish(cost::Picos now) {
    if (finished_) return;
    update(now);
    finished_ = true;
    output_.finish();
}

}  // namespace korvalix
