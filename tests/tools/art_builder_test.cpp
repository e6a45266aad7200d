// The art builder on a small art folder of the test's own: what it draws,
// read back through the game's decoder, and what it says about a broken
// source (the file and line, a non-zero exit, and no picture touched).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assets/gif_decoder.hpp"
#include "platform/machine.hpp"
#include "support/command_run.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;

const std::map<std::string, std::string> goodSources = {
    {"palette.txt", "ramp 0 255  0 0 0  63 63 63   # greys\n"},
    {"legend.txt", "legend k 0 w 255\n"},
    {"pixels/shapes.px",
     "legend r 100\n"
     "art box\n"
     "kkk\n"
     "kwk\n"
     "kkk\n"
     "end\n"
     "# at night the box is red\n"
     "art box night\n"
     "rrr\n"
     "rwr\n"
     "rrr\n"
     "end\n"},
    {"sheets.layout",
     "sheet a.gif sky 3 variant day\n"
     "sheet b.gif sky 9 variant night\n"
     "place box 10 10 12 12\n"
     "place box 12 12 14 14\n"},
    {"pictures/p.layout",
     "fill 7\n"
     "art box 0 0 scale 2\n"
     "text 100 100 255 \"A\"\n"
     "keep 200 0 210 10 7\n"},
};

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ArtFolder {
    ArtFolder() {
        fs::create_directories(root / "art" / "pixels");
        fs::create_directories(root / "art" / "pictures");
        for (const auto& [name, text] : goodSources) write(name, text);
    }

    void write(const std::string& name, const std::string& text) const {
        std::ofstream(root / "art" / name, std::ios::binary) << text;
    }
    // Runs the builder into out/; its exit status, and what it said in `said`.
    // `extra`: further arguments, such as --icons DIR.
    int build(const std::vector<std::string>& extra = {}) {
        const fs::path builder = testing::korvalixBinary().parent_path() / "tools" / "art_builder";
        testing::CommandFiles files;
        files.errors = root / "said.txt";
        std::vector<std::string> arguments{builder.string(), (root / "art").string(), (root / "out").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const int status = testing::runCommand(arguments, files);
        said = readAll(root / "said.txt");
        return status;
    }
    const Screen& show(Machine& machine, const std::string& picture) const {
        fs::copy_file(root / "out" / picture, machine.files.driveDirectory() / picture,
                      fs::copy_options::overwrite_existing);
        loadGif(machine, picture);
        return machine.screen;
    }

    testing::ScratchDrive scratch{testing::ScratchDrive::Start::empty};
    fs::path root = scratch.path();
    std::string said;
};

TEST(ArtBuilder, DrawsTheSheetsAndPicturesOfItsSources) {
    ArtFolder art;
    ASSERT_EQ(art.build(), 0) << art.said;
    Machine machine(art.root);
    machine.screen.setMode(ScreenMode::graphics);

    const Screen& day = art.show(machine, "a.gif");
    EXPECT_EQ(day.pixel(0, 0), 3);  // the sky all round
    EXPECT_EQ(day.pixel(10, 10), 0);
    EXPECT_EQ(day.pixel(11, 11), 255);
    EXPECT_EQ(day.pixel(12, 12), 0);  // shared by both boxes
    EXPECT_EQ(day.pixel(13, 13), 255);
    EXPECT_EQ(day.pixel(15, 15), 3);
    // The palette comes through the file's 8 bits to the game's 6.
    EXPECT_EQ(day.palette()[255], (Rgb{63, 63, 63}));
    EXPECT_EQ(day.palette()[128], (Rgb{32, 32, 32}));

    const Screen& night = art.show(machine, "b.gif");
    EXPECT_EQ(night.pixel(0, 0), 9);
    EXPECT_EQ(night.pixel(10, 10), 100);  // the night's own box
    EXPECT_EQ(night.pixel(11, 11), 255);

    const Screen& picture = art.show(machine, "p.gif");
    EXPECT_EQ(picture.pixel(1, 1), 0);  // scaled twice
    EXPECT_EQ(picture.pixel(2, 2), 255);
    EXPECT_EQ(picture.pixel(3, 3), 255);
    EXPECT_EQ(picture.pixel(4, 4), 0);
    EXPECT_EQ(picture.pixel(319, 199), 7);
    int lettering = 0;
    for (int y = 100; y < 108; ++y)
        for (int x = 100; x < 108; ++x) lettering += picture.pixel(x, y) == 255;
    EXPECT_GT(lettering, 8);
}

TEST(ArtBuilder, ABrokenSourceNamesItsFileAndLineAndTouchesNoPicture) {
    struct Broken {
        const char* file;
        const char* text;
        const char* said;
    };
    const Broken cases[] = {
        {"pixels/shapes.px", "art box\nkkk\nkk\nkkk\nend\n", "shapes.px:3: row is 2 characters"},
        {"pixels/shapes.px", "art box\nkkk\nkzk\nkkk\nend\n", "shapes.px:3: character 'z' is not in the legend"},
        {"pixels/shapes.px", "art box\nkkk\n", "shapes.px:1: art box has no \"end\""},
        {"pixels/shapes.px", "art box\nkkk\nkkk\nkkk\nend\nart box\nk\nend\n", "shapes.px:6: art box is drawn twice"},
        {"palette.txt", "ramp 0 254  0 0 0  63 63 63\n", "palette.txt: entry 255 is not given"},
        {"palette.txt", "ramp 0 255  0 0 0  63 64 63\n", "palette.txt:1: colour component 64 is not 0..63"},
        {"sheets.layout", "sheet a.gif sky 3 variant day\nplace box 10 10 13 12\n", "its rectangle at sheets.layout:2"},
        {"sheets.layout", "sheet a.gif sky 3 variant day\nplace box 10 10 12 12\nplace box 11 11 13 13\n",
         "sheets.layout:3: box and box share (11,11)"},
        {"sheets.layout", "sheet a.gif sky 3 variant day\nplace box 318 10 320 12\n",
         "sheets.layout:2: the rectangle does not lie on the 320x200 sheet"},
        {"pictures/p.layout", "fill 7\nart box 0 0\nkeep 0 0 0 0 7\n", "p.layout:3: (0,0) is colour 0"},
        {"pictures/p.layout", "blur 3\n", "p.layout:1: unknown command \"blur\""},
        {"pictures/p.layout", "box 0 0 99999 5 1\n", "p.layout:1: 99999 lies beyond"},
        {"pictures/p.layout", "art nothing 0 0\n", "p.layout:1: no art named nothing"},
        {"pictures/p.layout", "text 0 0 3 \"open\n", "p.layout:1: a quote is not closed"},
        {"pictures/p.layout", "line 0 0 5 five 3\n", "p.layout:1: \"five\" is not a whole number"},
    };
    for (const Broken& broken : cases) {
        SCOPED_TRACE(broken.said);
        ArtFolder art;
        ASSERT_EQ(art.build(), 0) << art.said;
        const std::string before = readAll(art.root / "out" / "a.gif");
        art.write(broken.file, broken.text);
        EXPECT_EQ(art.build(), 1);
        EXPECT_NE(art.said.find(broken.said), std::string::npos) << art.said;
        EXPECT_EQ(readAll(art.root / "out" / "a.gif"), before);
        for (const auto& entry : fs::directory_iterator(art.root / "out"))
            EXPECT_EQ(entry.path().extension(), ".gif") << "a half-written file was left: " << entry.path();
    }
}

// The icon's bytes: the RGBA of a hicolor PNG's header, and the window's
// icon as the SDL host compiles it in.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int colourType = -1;
};

PngHeader pngHeader(const std::string& bytes) {
    PngHeader header;
    if (bytes.size() < 33 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return header;
    auto big = [&](size_t at) {
        uint32_t value = 0;
        for (size_t k = 0; k < 4; ++k) value = value << 8 | static_cast<uint8_t>(bytes[at + k]);
        return value;
    };
    header.width = big(16);
    header.height = big(20);
    header.colourType = static_cast<uint8_t>(bytes[25]);
    return header;
}

std::vector<int> includedBytes(const std::string& text) {
    std::vector<int> bytes;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("//", 0) == 0) continue;
        std::istringstream numbers(line);
        for (std::string number; std::getline(numbers, number, ',');)
            if (!number.empty()) bytes.push_back(std::stoi(number));
    }
    return bytes;
}

TEST(ArtBuilder, DrawsTheIconsFromTheIntactHelicopter) {
    ArtFolder art;
    art.write("pixels/helicopter.px", "art heliIntact\n........\n.wwwwww.\n.wwwwww.\n.wwwwww.\n........\nend\n");
    const fs::path icons = art.root / "icons";
    ASSERT_EQ(art.build({"--icons", icons.string()}), 0) << art.said;

    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const PngHeader header = pngHeader(readAll(icons / "hicolor" / name / "apps" / "korvalix.png"));
        EXPECT_EQ(header.width, static_cast<uint32_t>(size)) << name;
        EXPECT_EQ(header.height, static_cast<uint32_t>(size)) << name;
        EXPECT_EQ(header.colourType, 6) << name << ": RGBA";
    }

    const std::vector<int> window = includedBytes(readAll(icons / "window_icon.inc"));
    ASSERT_EQ(window.size(), 64u * 64u * 4u);
    auto pixel = [&](int x, int y) { return std::vector<int>(&window[(y * 64 + x) * 4], &window[(y * 64 + x) * 4 + 4]); };
    EXPECT_EQ(pixel(0, 0)[3], 0) << "outside the disc the desktop shows through";
    EXPECT_EQ(pixel(63, 63)[3], 0);
    EXPECT_EQ(pixel(32, 32), (std::vector<int>{255, 255, 255, 255})) << "the helicopter in the middle";
    EXPECT_EQ(pixel(32, 6)[3], 255) << "the disc of sky above it";
    EXPECT_NE(pixel(32, 6), pixel(32, 32));
}

TEST(ArtBuilder, IconsNeedTheIntactHelicopter) {
    ArtFolder art;
    const fs::path icons = art.root / "icons";
    EXPECT_EQ(art.build({"--icons", icons.string()}), 1);
    EXPECT_NE(art.said.find("heliIntact"), std::string::npos) << art.said;
    EXPECT_FALSE(fs::exists(icons / "window_icon.inc"));
}

TEST(ArtBuilder, AWrongCommandLineIsStatusTwoAndDrawsNothing) {
    const std::vector<std::string> wrong[] = {
        {"--icons"},
        {"--icon", "icons"},
        {"--icons", "a", "--icons", "b"},
        {"--preview"},
    };
    for (const auto& extra : wrong) {
        ArtFolder art;
        EXPECT_EQ(art.build(extra), 2) << extra[0];
        EXPECT_NE(art.said.find("usage: art_builder"), std::string::npos) << art.said;
        EXPECT_FALSE(fs::exists(art.root / "out")) << extra[0];
    }
}

}  // namespace
}  // namespace korvalix::testing
