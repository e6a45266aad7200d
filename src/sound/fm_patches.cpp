#include "sound/fm_patches.hpp"

#include "platform/ports.hpp"

namespace korvalix {

namespace {

// The chip needs time to take an address and, longer, a value; status reads
// are what waits on the ISA bus: each costs one bus cycle.
constexpr int readsAfterAddress = 6;
constexpr int readsAfterValue = 35;

}  // namespace

void writeFmPatch(Ports& ports, const FmPatch& patch) {
    const FmRegisterList& registers = fmChannelRegisters[static_cast<std::size_t>(patch.channel)];
    for (std::size_t k = 0; k < registers.size(); ++k) {
        ports.outPort(Ports::fmAddress, registers[k]);
        for (int i = 0; i < readsAfterAddress; ++i) ports.inPort(Ports::fmAddress);
        ports.outPort(Ports::fmData, patch.values[k]);
        for (int i = 0; i < readsAfterValue; ++i) ports.inPort(Ports::fmAddress);
    }
}

}  // namespace korvalix
