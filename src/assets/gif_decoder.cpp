#include "assets/gif_decoder.hpp"

#include "platform/machine.hpp"

namespace korvalix {

void loadGif(Machine& machine, std::string_view fileName) {
    machine.lastPicture = std::string(fileName);
    machine.screen.setMode(ScreenMode::graphics);
}

}  // namespace korvalix
