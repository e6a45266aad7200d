#pragma once
// The palette the VGA's BIOS loads when a program switches into the 320x200
// mode from another: what text printed before any picture is shown in.
#include <array>

#include "platform/screen.hpp"

namespace korvalix {

const std::array<Rgb, 256>& vgaDefaultPalette();

}  // namespace korvalix
