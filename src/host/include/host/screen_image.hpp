#pragma once
// What a player sees: the screen as RGB pixels. Graphics mode is 320x200,
// each 6-bit component c shown as c*4 + c/16; text mode is 640x400, the
// 80x25 cells in 8x16 pixels (our 8x8 font doubled in height) in the
// sixteen colours of a VGA text screen.
#include <array>
#include <cstdint>
#include <vector>

namespace korvalix {

class Screen;

struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

ScreenImage renderScreen(const Screen& screen);
// The picture in the 4:3 shape of the monitor it was made for, as the window
// shows it at a whole factor: 320x240 times `factor`, every column `factor`
// pixels wide, the rows as tall as the shape makes them (F12's screenshots).
ScreenImage fourByThree(const ScreenImage& image, int factor);
// The 256 palette entries as 0xAARRGGBB words, as graphics mode shows them.
std::array<uint32_t, 256> argbPalette(const Screen& screen);
// The same picture as 0xAARRGGBB words, for a window's texture.
void renderScreenArgb(const Screen& screen, std::vector<uint32_t>& out, int& width, int& height);

}  // namespace korvalix
