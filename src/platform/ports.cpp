#include "platform/ports.hpp"

#include "platform/clock.hpp"

namespace korvalix {

void Ports::outPort(uint16_t port, uint8_t value) {
    clock_.advance(cost::portAccess);
    if (log_) log_->push_back({true, port, value});
    if (port == fmAddress) {
        fmRegister_ = value;
    } else if (port == fmData && chip_) {
        chip_->writeRegister(fmRegister_, value, clock_.now());
    }
}

uint8_t Ports::inPort(uint16_t port) {
    clock_.advance(cost::portAccess);
    uint8_t value = 0xFF;  // an empty ISA bus reads all ones
    if (port == fmAddress && chip_) value = chip_->status();
    if (log_) log_->push_back({false, port, value});
    return value;
}

}  // namespace korvalix
