// The window's own surface under SDL's dummy video driver: after every
// present it must show exactly the screen, scaled nearest-neighbour into its
// 4:3 rectangle with black around it, however little or much changed.
#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_window_surface.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "host/screen_image.hpp"
#include "platform/clock.hpp"

namespace korvalix {
namespace {

struct WindowSurface : ::testing::Test {
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// The first difference between the window and what it should show, or "".
std::string mismatch(SDL_Window* window, const Screen& screen, bool integerScale) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const ScreenImage image = renderScreen(screen);
    const SDL_Rect picture = SdlWindowSurface::pictureRect(surface->w, surface->h, integerScale);
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            uint32_t expected = 0;
            if (x >= picture.x && x < picture.x + picture.w && y >= picture.y && y < picture.y + picture.h) {
                const int sx = (x - picture.x) * image.width / picture.w;
                const int sy = (y - picture.y) * image.height / picture.h;
                const uint8_t* rgb = &image.rgb[(std::size_t(sy) * image.width + sx) * 3];
                expected = uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
            }
            const uint32_t shown =
                *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                   std::size_t(y) * surface->pitch + std::size_t(x) * 4) & 0xFFFFFF;
            if (shown != expected)
                return "(" + std::to_string(x) + "," + std::to_string(y) + ") shows " + std::to_string(shown) +
                       ", not " + std::to_string(expected);
        }
    return "";
}

TEST_F(WindowSurface, ShowsTheWholeScreenAfterEveryKindOfChange) {
    struct Size {
        int width, height;
        bool integerScale;
    } sizes[] = {{320, 240, true}, {960, 720, true}, {1000, 600, true}, {1000, 600, false}, {500, 700, false}};
    struct Step {
        const char* what;
        std::function<void(Screen&)> change;
    } steps[] = {
        {"a first picture", [](Screen& s) {
             s.setMode(ScreenMode::graphics);
             for (int i = 0; i < 256; ++i) s.setPaletteEntry(i, i % 64, (i * 7) % 64, (i * 13) % 64);
             for (int y = 0; y < Screen::height; ++y) s.line(0, y, Screen::width - 1, y, y);
         }},
        {"a sprite", [](Screen& s) { s.fillBox(100, 50, 117, 61, 250); }},
        {"two places far apart", [](Screen& s) {
             s.pset(0, 0, 1);
             s.pset(319, 199, 2);
         }},
        {"a changed palette", [](Screen& s) { s.setPaletteEntry(250, 63, 0, 0); }},
        {"nothing", [](Screen&) {}},
        {"text mode", [](Screen& s) {
             s.setMode(ScreenMode::text);
             s.print("Install To");
         }},
        {"graphics again", [](Screen& s) {
             s.setMode(ScreenMode::graphics);
             s.setPaletteEntry(9, 10, 20, 30);
             s.fillBox(10, 10, 40, 40, 9);
         }},
    };
    for (const Size& size : sizes) {
        SDL_Window* window = SDL_CreateWindow("test", 0, 0, size.width, size.height, 0);
        ASSERT_TRUE(window) << SDL_GetError();
        SdlWindowSurface surface(window, size.integerScale);
        ASSERT_TRUE(surface.usable());
        Clock clock;
        Screen screen(clock);
        bool first = true;
        for (const Step& step : steps) {
            step.change(screen);
            surface.present(screen, first);
            first = false;
            EXPECT_EQ(mismatch(window, screen, size.integerScale), "")
                << size.width << "x" << size.height << " after " << step.what;
        }
        SDL_DestroyWindow(window);
    }
}

}  // namespace
}  // namespace korvalix
#endif
