#pragma once
// The addresses of this machine a second pilot could join at, as
// "ADDRESS:PORT, ..." (loopback left out), or localhost:PORT when it has none.
#include <cstdint>
#include <string>

namespace korvalix {

std::string addressesToGive(uint16_t port);

}  // namespace korvalix
