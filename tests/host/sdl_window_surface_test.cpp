// The window's own surface under SDL's dummy video driver: after every
// present it must show exactly the screen, scaled nearest-neighbour into its
// 4:3 rectangle with black around it, however little or much changed.
#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_window_surface.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <vector>

#include "host/screen_image.hpp"
#include "platform/clock.hpp"
#include "support/environment.hpp"

namespace korvalix {
namespace {

struct WindowSurface : ::testing::Test {
    static void SetUpTestSuite() { testing::setVariable("SDL_VIDEODRIVER", "dummy"); }
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// The first difference between the window and what it should show, or "".
std::string mismatch(SDL_Window* window, const Screen& screen) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const ScreenImage image = renderScreen(screen);
    const PictureRect r = pictureIn(surface->w, surface->h, PictureFilter::whole);
    const SDL_Rect picture{r.x, r.y, r.width, r.height};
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
    } sizes[] = {{320, 240}, {960, 720}, {1000, 600}, {1280, 800}, {500, 700}};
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
        SdlWindowSurface surface(window, PictureFilter::whole);
        ASSERT_TRUE(surface.usable());
        Clock clock;
        Screen screen(clock);
        bool first = true;
        for (const Step& step : steps) {
            step.change(screen);
            surface.present(screen, first);
            first = false;
            EXPECT_EQ(mismatch(window, screen), "")
                << size.width << "x" << size.height << " after " << step.what;
        }
        SDL_DestroyWindow(window);
    }
}

uint32_t shownAt(SDL_Surface* surface, int x, int y) {
    return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                              std::size_t(y) * surface->pitch + std::size_t(x) * 4) &
           0xFFFFFF;
}

// The lengths of the runs of pure black and pure white along a line of the
// window, and the longest stretch of blends between two of them.
struct Runs {
    std::vector<int> pure;
    int longestBlend = 0;
};

Runs runsAlong(SDL_Surface* surface, int from, int to, bool across, int at) {
    Runs runs;
    uint32_t last = 1;  // neither colour
    int blend = 0;
    for (int i = from; i < to; ++i) {
        const uint32_t c = across ? shownAt(surface, i, at) : shownAt(surface, at, i);
        const bool pure = c == 0 || c == 0xFFFFFF;
        if (!pure) {
            runs.longestBlend = std::max(runs.longestBlend, ++blend);
            last = 1;
            continue;
        }
        blend = 0;
        if (c == last) ++runs.pure.back();
        else runs.pure.push_back(1);
        last = c;
    }
    // The runs at both ends may be cut by the picture's edge.
    if (runs.pure.size() > 2) runs.pure = {runs.pure.begin() + 1, runs.pure.end() - 1};
    return runs;
}

// Screen pixels of alternating black and white, across and down: in a
// whole-factor window each is the same whole number of pixels wide; with
// the sharp filter the picture fills the window and no pixel stands wider
// than another by more than one window pixel, with one pixel of blend at
// most between two.
TEST_F(WindowSurface, EveryScreenPixelAsWideAsTheNext) {
    // Stripes one screen pixel wide: columns to look along a row, rows to
    // look down a column.
    auto stripes = [](Screen& screen, bool columns) {
        screen.setMode(ScreenMode::graphics);
        screen.setPaletteEntry(1, 63, 63, 63);
        for (int y = 0; y < Screen::height; ++y)
            for (int x = 0; x < Screen::width; ++x) screen.pset(x, y, (columns ? x : y) % 2);
    };
    struct Case {
        int width, height;
        PictureFilter filter;
    } cases[] = {{1280, 800, PictureFilter::whole}, {1920, 1080, PictureFilter::whole},
                 {1280, 800, PictureFilter::sharp}, {1920, 1080, PictureFilter::sharp},
                 {1000, 700, PictureFilter::sharp}};
    for (const Case& c : cases) {
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                  (c.filter == PictureFilter::sharp ? " sharp" : " whole");
        const PictureRect picture = pictureIn(c.width, c.height, c.filter);
        if (c.filter == PictureFilter::sharp) {
            EXPECT_TRUE(picture.width == c.width || picture.height == c.height) << where << ": not filled";
        }
        for (bool across : {true, false}) {
            SDL_Window* window = SDL_CreateWindow("test", 0, 0, c.width, c.height, 0);
            ASSERT_TRUE(window) << SDL_GetError();
            SdlWindowSurface surface(window, c.filter);
            Clock clock;
            Screen screen(clock);
            stripes(screen, across);
            surface.present(screen, true);
            SDL_Surface* shown = SDL_GetWindowSurface(window);
            const Runs runs = across ? runsAlong(shown, picture.x, picture.x + picture.width, true,
                                                 picture.y + picture.height / 2)
                                     : runsAlong(shown, picture.y, picture.y + picture.height, false,
                                                 picture.x + picture.width / 2);
            const std::string line = where + (across ? " across" : " down");
            ASSERT_GT(runs.pure.size(), 100u) << line;
            const auto [shortest, longest] = std::minmax_element(runs.pure.begin(), runs.pure.end());
            if (c.filter == PictureFilter::whole && across) {
                EXPECT_EQ(*shortest, *longest) << line << ": columns of different widths";
                EXPECT_EQ(*shortest, wholeFactor(c.width, c.height)) << line;
            } else {
                // Rows follow the 4:3 shape, 200 rows in 240 times the
                // factor, so they may differ by one.
                EXPECT_LE(*longest - *shortest, 1) << line;
            }
            EXPECT_LE(runs.longestBlend, c.filter == PictureFilter::whole ? 0 : 1) << line;
            SDL_DestroyWindow(window);
        }
    }
}

}  // namespace
}  // namespace korvalix
#endif
