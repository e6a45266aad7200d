// Arbitrary bytes as a picture file: the decoder must refuse or show them
// without a crash, a hang or a read past a buffer (the sanitizers watch), and
// show exactly what the slow literal decoder shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <span>

#include "assets/gif_decoder.hpp"
#include "literal_gif_decoder.hpp"
#include "platform/failure.hpp"
#include "platform/machine.hpp"

namespace {

using korvalix::Machine;

// -1 when the picture was shown, else the status the program ended with.
int run(const std::function<void()>& decode) {
    try {
        decode();
    } catch (const korvalix::ProgramEnd& end) {
        return end.status;
    }
    return -1;
}

[[noreturn]] void differ(const char* what) {
    std::fprintf(stderr, "the decoder and the literal decoder differ: %s\n", what);
    std::abort();
}

// Once on a fresh graphics screen (as --show), once in a mission's play view
// over an old picture, where the background fills only the view.
void prepare(Machine& machine, bool playView) {
    machine.screen.setMode(korvalix::ScreenMode::graphics);
    if (!playView) return;
    const korvalix::Screen::RawStores stores(machine.screen);
    for (int i = 0; i < korvalix::Screen::width * korvalix::Screen::height; ++i)
        stores.pixels()[i] = static_cast<uint8_t>(i * 7);
    machine.screen.setView(1, 1, 319, 199);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    for (bool playView : {false, true}) {
        Machine fast("/nonexistent-drive");
        Machine literal("/nonexistent-drive");
        prepare(fast, playView);
        prepare(literal, playView);
        const int fastEnd = run([&] { korvalix::showGif(fast, bytes); });
        const int literalEnd = run([&] { korvalix::showGifLiterally(literal, bytes); });
        if (fastEnd != literalEnd) differ("one refused the picture");
        if (std::memcmp(fast.screen.pixels(), literal.screen.pixels(),
                        korvalix::Screen::width * korvalix::Screen::height) != 0)
            differ("screen");
        if (fast.screen.palette() != literal.screen.palette()) differ("palette");
        if (fast.clock.now() != literal.clock.now()) differ("virtual time");
        if (fast.screen.textRow() != literal.screen.textRow() || fast.screen.mode() != literal.screen.mode())
            differ("text position or mode");
    }
    return 0;
}
