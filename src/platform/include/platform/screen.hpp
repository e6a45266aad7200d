#pragma once
// The one drawing surface: 320x200 bytes of palette index with a 256-entry
// palette of 6-bit components, a clip view, 40x25 text cells of 8x8 pixels,
// and the 80x25 sixteen-colour text mode. Everything is drawn straight onto
// the visible screen; there is no back buffer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalix {

class Clock;

enum class ScreenMode { text, graphics };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;  // 0..63 each
    bool operator==(const Rgb&) const = default;
};

// A captured rectangle, put back opaquely. `capacityWords` is the storage a
// block was given (two words of size, then the pixel bytes two to a word);
// 0 means unbounded. A capture that does not fit is "Illegal function call".
struct SpriteBlock {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height, row by row
    int capacityWords = 0;
};

// One cell of the 80x25 text mode: a character and its attribute
// (foreground + 16 x background).
struct TextCell {
    uint8_t character = ' ';
    uint8_t attribute = 7;
    bool operator==(const TextCell&) const = default;
};

class Screen {
public:
    static constexpr int width = 320;
    static constexpr int height = 200;
    static constexpr int textColumnsGraphics = 40;
    static constexpr int textColumnsText = 80;
    static constexpr int textRows = 25;
    static constexpr float defaultAspect = 213.0f / 256.0f;

    explicit Screen(Clock& clock);

    ScreenMode mode() const { return mode_; }
    // Asking for the mode already set changes nothing. Entering the graphics
    // mode sets the screen all 0, the palette to the VGA's default colours,
    // the view to the whole screen and the
    // text position to (1, 1); entering text mode blanks the 80x25 cells.
    void setMode(ScreenMode mode);

    void clear();     // the view (the whole screen when none is set) to colour 0; text position (1, 1)
    void clearAll();  // the whole screen whatever the view; text position (1, 1)

    void setView(int x1, int y1, int x2, int y2);                     // clip only
    void setView(int x1, int y1, int x2, int y2, int fill, int frame);  // fill it, frame just outside
    void resetView();  // the whole screen, no view set

    void pset(int x, int y, int colour);
    void line(int x1, int y1, int x2, int y2, int colour);
    void box(int x1, int y1, int x2, int y2, int colour);      // outline, corners inclusive
    void fillBox(int x1, int y1, int x2, int y2, int colour);  // filled, corners inclusive
    // Ellipse outline: x-radius r, y-radius r * aspect (for aspect < 1).
    void circle(int x, int y, int r, int colour, float aspect = defaultAspect);
    void paint(int x, int y, int fill, int border);  // flood fill, stops at the border colour

    // Reads the screen regardless of the view, into `block` (its capacity kept).
    void capture(int x1, int y1, int x2, int y2, SpriteBlock& block) const;
    // Opaque copy with its top-left at (x, y). "Illegal function call" when x or
    // y is negative or (x+w-1, y+h-1) lies outside the view; otherwise the whole
    // block is drawn, even where x = 0 or y = 0 lies outside the view.
    void put(int x, int y, const SpriteBlock& block);

    // Text: rows and columns from 1. In graphics mode 40x25 cells of 8x8
    // pixels, glyph in the text colour and the rest of the cell colour 0; in
    // text mode 80x25 cells in foreground `colour` on `background`.
    void locate(int row, int column);
    void setTextColour(int colour, int background = 0);
    // An item that does not fit the cells left on its row starts at column 1
    // of the next row; `newline` then moves to column 1 of the next row.
    void print(std::string_view item, bool newline = false);
    // Numbers print as a blank (or a minus), the digits, one blank.
    void printNumber(int value, bool newline = false);

    int textRow() const { return textRow_; }
    int textColumn() const { return textColumn_; }
    int textColour() const { return textColour_; }
    int textBackground() const { return textBackground_; }

    void setPaletteEntry(int index, int r, int g, int b);
    const std::array<Rgb, 256>& palette() const { return palette_; }

    uint8_t pixel(int x, int y) const { return pixels_[y * width + x]; }
    const uint8_t* pixels() const { return pixels_.data(); }

    // Stores straight into screen memory (the picture decoder), for as long
    // as this lives.
    class RawStores {
    public:
        explicit RawStores(Screen& screen) : screen_(screen) { ++screen_.rawStores_; }
        ~RawStores() {
            --screen_.rawStores_;
            ++screen_.changes_;
        }
        RawStores(const RawStores&) = delete;
        RawStores& operator=(const RawStores&) = delete;
        uint8_t* pixels() const { return screen_.pixels_.data(); }

    private:
        Screen& screen_;
    };

    // Counts what changed the picture (pixels, palette, text cells, the mode),
    // so that a window converts and uploads a picture only when there is a
    // new one. While raw stores go on, every look counts as a change.
    uint64_t changeCount() const {
        if (rawStores_ > 0) ++changes_;
        return changes_;
    }

    // The view in absolute coordinates, corners inclusive.
    int viewX1() const { return viewX1_; }
    int viewY1() const { return viewY1_; }
    int viewX2() const { return viewX2_; }
    int viewY2() const { return viewY2_; }

    const std::array<TextCell, 80 * 25>& textCells() const { return cells_; }

    Clock& clock() const { return clock_; }

private:
    // (private helpers as the implementation needs)
    void drawGlyph(int row, int column, uint8_t character);
    void scrollIfNeeded();
    void changed() { ++changes_; }

    Clock& clock_;
    ScreenMode mode_ = ScreenMode::text;
    std::array<uint8_t, width * height> pixels_{};
    std::array<Rgb, 256> palette_{};
    std::array<TextCell, 80 * 25> cells_{};
    int viewX1_ = 0, viewY1_ = 0, viewX2_ = width - 1, viewY2_ = height - 1;
    int textRow_ = 1, textColumn_ = 1;
    int textColour_ = 15, textBackground_ = 0;
    mutable uint64_t changes_ = 0;
    int rawStores_ = 0;
};

// The 8x8 font of our own drawing: printable ASCII and character 177.
// Row r of glyph c is font8x8(c)[r], bit 7 the leftmost pixel.
const std::array<uint8_t, 8>& font8x8(uint8_t character);

}  // namespace korvalix
