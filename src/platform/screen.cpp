// Placeholder: the screen services are being written; every operation is a no-op.
#include "platform/screen.hpp"

#include "platform/clock.hpp"

namespace korvalix {

Screen::Screen(Clock& clock) : clock_(clock) {}
void Screen::setMode(ScreenMode mode) { mode_ = mode; }
void Screen::clear() {}
void Screen::clearAll() {}
void Screen::setView(int, int, int, int) {}
void Screen::setView(int, int, int, int, int, int) {}
void Screen::resetView() {}
void Screen::pset(int, int, int) {}
void Screen::line(int, int, int, int, int) {}
void Screen::box(int, int, int, int, int) {}
void Screen::fillBox(int, int, int, int, int) {}
void Screen::circle(int, int, int, int, float) {}
void Screen::paint(int, int, int, int) {}
void Screen::capture(int, int, int, int, SpriteBlock&) const {}
void Screen::put(int, int, const SpriteBlock&) {}
void Screen::locate(int row, int column) { textRow_ = row; textColumn_ = column; }
void Screen::setTextColour(int colour, int background) { textColour_ = colour; textBackground_ = background; }
void Screen::print(std::string_view, bool) {}
void Screen::printNumber(int, bool) {}
std::string Screen::numberText(int value) { return (value < 0 ? "" : " ") + std::to_string(value) + " "; }
void Screen::setPaletteEntry(int index, int r, int g, int b) { palette_[index] = {uint8_t(r), uint8_t(g), uint8_t(b)}; }
void Screen::drawGlyph(int, int, uint8_t) {}
void Screen::scrollIfNeeded() {}
const std::array<uint8_t, 8>& font8x8(uint8_t) { static std::array<uint8_t, 8> blank{}; return blank; }

}  // namespace korvalix
