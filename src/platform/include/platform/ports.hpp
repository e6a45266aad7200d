#pragma once
// The I/O ports. Writes to 0x388/0x389 reach an FM chip model when one is
// attached (sound on); reads of 0x388 return its status. Accesses can be
// logged, so tests see exactly what the game sent.
#include <cstdint>
#include <vector>

#include "platform/timing.hpp"

namespace korvalix {

class Clock;

// A YM3812 as the ports see it, fed in virtual time.
class FmChip {
public:
    virtual ~FmChip() = default;
    virtual void writeRegister(uint8_t reg, uint8_t value, cost::Picos at) = 0;
    virtual uint8_t status() const = 0;
};

struct PortAccess {
    bool write = false;
    uint16_t port = 0;
    uint8_t value = 0;
    bool operator==(const PortAccess&) const = default;
};

class Ports {
public:
    static constexpr uint16_t fmAddress = 0x388;
    static constexpr uint16_t fmData = 0x389;

    explicit Ports(Clock& clock) : clock_(clock) {}

    void outPort(uint16_t port, uint8_t value);
    uint8_t inPort(uint16_t port);

    void attachFmChip(FmChip* chip) { chip_ = chip; }
    void setLog(std::vector<PortAccess>* log) { log_ = log; }

private:
    Clock& clock_;
    FmChip* chip_ = nullptr;
    std::vector<PortAccess>* log_ = nullptr;
    uint8_t fmRegister_ = 0;
};

}  // namespace korvalix
