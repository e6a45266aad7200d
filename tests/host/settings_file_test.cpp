#include "host/settings_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#ifdef KORVALIX_HAVE_SDL
#include "host/sdl/sdl_remap.hpp"
#endif

namespace korvalix {
namespace {

// Key and button names as a host would know them, in any case; anything
// else is unknown.
bool among(std::string_view name, std::initializer_list<std::string_view> known) {
    for (std::string_view k : known)
        if (std::ranges::equal(name, k, [](char a, char b) { return std::tolower(a) == std::tolower(b); })) return true;
    return false;
}
const HostNames names{
    [](std::string_view n) { return among(n, {"X", "Space", "Left", "J", "Keypad 0"}); },
    [](std::string_view n) { return among(n, {"a", "rightshoulder", "start"}); },
};

struct Parsed {
    Settings settings;
    std::vector<std::string> warnings;
};

Parsed parse(std::string_view text) {
    Parsed p;
    p.settings = parseSettings(text, "korvalix.ini", names, p.warnings);
    return p;
}

std::vector<Binding> bind(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    std::vector<Binding> out;
    for (auto [action, host] : pairs) out.push_back({findKeyAction(action), host});
    return out;
}

TEST(SettingsFile, GoodLinesSetTheirValues) {
    struct Case {
        const char* text;
        std::function<void(const Settings&)> check;
    } cases[] = {
        {"[window]\nscale = 4", [](const Settings& s) { EXPECT_EQ(s.window.scale, 4); }},
        {"[WINDOW]\n  Scale=2  \r\n", [](const Settings& s) { EXPECT_EQ(s.window.scale, 2); }},
        {"[window]\nwidth = 800\nheight = 600",
         [](const Settings& s) { EXPECT_EQ(s.window, (WindowSettings{std::nullopt, 800, 600, std::nullopt})); }},
        {"[window]\nfullscreen = yes", [](const Settings& s) { EXPECT_EQ(s.window.fullscreen, true); }},
        {"[window]\nfullscreen = 0", [](const Settings& s) { EXPECT_EQ(s.window.fullscreen, false); }},
        {"[sound]\nenabled = TRUE", [](const Settings& s) { EXPECT_EQ(s.sound, true); }},
        {"[sound]\nenabled = no", [](const Settings& s) { EXPECT_EQ(s.sound, false); }},
        {"# a comment\n; another\n\n[keys]\npilot1.fire = X, Space",
         [](const Settings& s) { EXPECT_EQ(s.keys, bind({{"pilot1.fire", "X"}, {"pilot1.fire", "Space"}})); }},
        {"[keys]\nPILOT2.LEFT = keypad 0",
         [](const Settings& s) { EXPECT_EQ(s.keys, bind({{"pilot2.left", "keypad 0"}})); }},
        {"[pad]\ngame.pause = start\npilot2.fire = rightshoulder",
         [](const Settings& s) { EXPECT_EQ(s.pad, bind({{"game.pause", "start"}, {"pilot2.fire", "rightshoulder"}})); }},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.text);
        EXPECT_TRUE(p.warnings.empty()) << c.text << "\n" << (p.warnings.empty() ? "" : p.warnings[0]);
        c.check(p.settings);
    }
}

// Each bad line is named with its line number and what happens instead; the
// rest of the file still applies (the scale on the last line).
TEST(SettingsFile, BadLinesAreNamedAndTheRestStillApplies) {
    struct Case {
        const char* lines;
        const char* warning;
        std::function<void(const Settings&)> check;
    } cases[] = {
        {"[colours]\nsky = blue", "korvalix.ini:2: unknown section [colours]", {}},
        {"scale = 2", "korvalix.ini:2: scale stands before any section", {}},
        {"[window]\nzoom = 2", "korvalix.ini:3: unknown name \"zoom\" in [window]", {}},
        {"[window]\nscale = big", "korvalix.ini:3: scale needs a whole number from 1 to 16, not \"big\"; the default",
         [](const Settings& s) { EXPECT_FALSE(s.window.scale); }},
        {"[window]\nwidth = -5", "korvalix.ini:3: width needs a whole number from 1 to 16384", {}},
        {"[window]\nfullscreen = perhaps", "korvalix.ini:3: fullscreen needs true or false, not \"perhaps\"; a window",
         [](const Settings& s) { EXPECT_FALSE(s.window.fullscreen); }},
        {"[sound]\nenabled = loud", "korvalix.ini:3: enabled needs true or false", {}},
        {"[window]\njust words", "korvalix.ini:3: \"just words\" is not a name = value line", {}},
        {"[keys]\npilot3.fire = X", "korvalix.ini:3: unknown action \"pilot3.fire\"", {}},
        {"[keys]\npilot1.fire = Bogus, X", "korvalix.ini:3: no key is called \"Bogus\"; pilot1.fire keeps its other keys",
         [](const Settings& s) { EXPECT_EQ(s.keys, bind({{"pilot1.fire", "X"}})); }},
        {"[keys]\npilot1.fire = X\npilot2.fire = x", "korvalix.ini:4: the key \"x\" already gives pilot1.fire; it stays there",
         [](const Settings& s) { EXPECT_EQ(s.keys, bind({{"pilot1.fire", "X"}})); }},
        {"[pad]\npilot1.fire = Space", "korvalix.ini:3: no button is called \"Space\"", {}},
        {"[keys]\npilot1.fire = X\npilot1.fire = J", "korvalix.ini:4: pilot1.fire was given on line 3 too; this line is used",
         [](const Settings& s) { EXPECT_EQ(s.keys, bind({{"pilot1.fire", "J"}})); }},
        {"[window]\nscale = 2\nscale = 5", "korvalix.ini:4: scale was given on line 3 too",
         [](const Settings& s) { EXPECT_EQ(s.window.scale, 5); }},
        {"[online]\nsubmit = often", "korvalix.ini:3: submit needs ask, always or never, not \"often\"; never is used",
         [](const Settings& s) { EXPECT_EQ(s.online.submit, SubmitChoice::never); }},
        {"[online]\nserver = ftp://example.org", "korvalix.ini:3: server needs an http:// or https:// address",
         [](const Settings& s) { EXPECT_EQ(s.online.server, ""); }},
        {"[online]\nport = 80", "korvalix.ini:3: unknown name \"port\" in [online]", {}},
    };
    for (const Case& c : cases) {
        const std::string text = std::string("# settings\n") + c.lines + "\n[window]\nheight = 400\n";
        Parsed p = parse(text);
        ASSERT_EQ(p.warnings.size(), 1u) << text;
        EXPECT_EQ(p.warnings[0].rfind(c.warning, 0), 0u) << p.warnings[0];
        if (c.check) c.check(p.settings);
        if (std::string_view(c.lines).find("height") == std::string_view::npos) {
            EXPECT_EQ(p.settings.window.height, 400) << text;
        }
    }
}

TEST(SettingsFile, TheOnlineSectionNamesTheServerAndTheChoice) {
    Parsed p = parse("[online]\nserver = http://localhost:8000\nsubmit = Ask\n");
    EXPECT_TRUE(p.warnings.empty());
    EXPECT_EQ(p.settings.online.server, "http://localhost:8000");
    EXPECT_EQ(p.settings.online.submit, SubmitChoice::ask);
    EXPECT_EQ(parse("[online]\nsubmit = always\n").settings.online.submit, SubmitChoice::always);
    // A real server sits behind https, sometimes under a path of its own.
    EXPECT_EQ(parse("[online]\nserver = https://scores.example.org/korvalix/\n").settings.online.server,
              "https://scores.example.org/korvalix/");
}

TEST(SettingsFile, TheExampleFileParsesCleanAndChangesNothing) {
    Parsed p = parse(exampleSettings());
    EXPECT_TRUE(p.warnings.empty()) << p.warnings[0];
    // Nothing leaves the machine unless the player says so.
    EXPECT_EQ(p.settings.online.submit, SubmitChoice::never);
    EXPECT_EQ(p.settings.online.server, "");
    EXPECT_EQ(p.settings.window, WindowSettings{});
    EXPECT_FALSE(p.settings.sound);
    EXPECT_TRUE(p.settings.keys.empty());
    // Every action stands in it, so a player finds the name to write.
    for (const KeyAction& action : keyActions)
        EXPECT_NE(exampleSettings().find("# " + std::string(action.name) + " = "), std::string::npos) << action.name;
}

// Only the changed window values are written; every other line, bad ones
// and comments included, stays where it was.
TEST(SettingsFile, WritingBackChangesOnlyTheWindowValues) {
    struct Case {
        const char* before;
        WindowSettings changed;
        const char* after;
    } cases[] = {
        {"# mine\n[window]\nWidth =  640 \nbogus line\n[keys]\npilot1.fire = X\n",
         {std::nullopt, 800, 600, std::nullopt},
         "# mine\n[window]\nWidth =  800\nheight = 600\nbogus line\n[keys]\npilot1.fire = X\n"},
        {"[keys]\npilot1.fire = X\n", {std::nullopt, std::nullopt, std::nullopt, true},
         "[keys]\npilot1.fire = X\n[window]\nfullscreen = true\n"},
        {"[keys]\npilot1.fire = X", {std::nullopt, std::nullopt, std::nullopt, false},
         "[keys]\npilot1.fire = X\n[window]\nfullscreen = false\n"},
        {"", {std::nullopt, 320, 240, std::nullopt}, "[window]\nwidth = 320\nheight = 240\n"},
        {"[window]\r\nscale = 2\r\n# width = 1\r\n", {std::nullopt, 700, std::nullopt, std::nullopt},
         "[window]\r\nscale = 2\r\nwidth = 700\r\n# width = 1\r\n"},
        {"[window]\nfullscreen = yes\n[window]\nscale = 2\n", {std::nullopt, std::nullopt, std::nullopt, false},
         "[window]\nfullscreen = false\n[window]\nscale = 2\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(withWindowSettings(c.before, c.changed), c.after) << c.before;
}

// The example says: remove the '#' to change one. Done to every entry at
// once, the file must read without a single warning, with SDL's own key and
// button names.
TEST(SettingsFile, TheExampleWithEveryEntryUncommentedIsValid) {
#ifdef KORVALIX_HAVE_SDL
    const HostNames sdlNames = sdlHostNames();
#else
    const HostNames sdlNames{};
#endif
    std::istringstream example(exampleSettings());
    std::string uncommented;
    int entries = 0;
    for (std::string line; std::getline(example, line);) {
        // An entry: "# name = value", a name without blanks.
        const std::size_t equals = line.find(" = ");
        if (line.rfind("# ", 0) == 0 && equals != std::string::npos &&
            line.substr(2, equals - 2).find(' ') == std::string::npos) {
            line.erase(0, 2);
            ++entries;
        }
        uncommented += line + "\n";
    }
    EXPECT_GT(entries, 20);
    std::vector<std::string> warnings;
    const Settings settings = parseSettings(uncommented, "korvalix.ini", sdlNames, warnings);
    EXPECT_EQ(warnings, std::vector<std::string>{}) << uncommented;
    EXPECT_EQ(settings.window.scale, 3);
    EXPECT_EQ(settings.filter, PictureFilter::whole);
    EXPECT_FALSE(settings.keys.empty());
    EXPECT_FALSE(settings.pad.empty());
}

// A bad value given after a good one leaves the good one standing.
TEST(SettingsFile, ABadValueAfterAGoodOneKeepsTheGoodOne) {
    struct Case {
        const char* text;
        std::function<void(const Settings&)> check;
        const char* warning;
    } cases[] = {
        {"[window]\nScale = 2\nscale = big\n", [](const Settings& s) { EXPECT_EQ(s.window.scale, 2); },
         "the value before, 2, stays"},
        {"[window]\nscale = big\n", [](const Settings& s) { EXPECT_EQ(s.window.scale, std::nullopt); },
         "the default is used"},
        {"[window]\nfullscreen = yes\nfullscreen = maybe\n",
         [](const Settings& s) { EXPECT_EQ(s.window.fullscreen, true); }, "the value before stays"},
        {"[window]\nfilter = sharp\nfilter = blurry\n",
         [](const Settings& s) { EXPECT_EQ(s.filter, PictureFilter::sharp); }, "the value before stays"},
        {"[sound]\nenabled = yes\nenabled = loud\n", [](const Settings& s) { EXPECT_EQ(s.sound, true); }, ""},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.text);
        c.check(p.settings);
        ASSERT_FALSE(p.warnings.empty()) << c.text;
        EXPECT_NE(p.warnings.back().find(c.warning), std::string::npos) << p.warnings.back();
    }
}

TEST(SettingsFile, AFirstRunWritesTheExampleAndSavingKeepsTheRest) {
    const auto dir = std::filesystem::temp_directory_path() / ("korvalix-settings-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto path = dir / "korvalix" / "korvalix.ini";
    Settings first = loadSettings(path, names);
    EXPECT_EQ(first.window, WindowSettings{});
    std::ifstream written(path);
    std::stringstream text;
    text << written.rdbuf();
    // Closed before the save: the C runtime's own readers on Windows do not
    // share the file for deletion, so an open one would hold its place.
    written.close();
    EXPECT_EQ(text.str(), exampleSettings());

    ASSERT_TRUE(saveWindowSettings(path, {std::nullopt, 1000, 750, false}));
    Settings second = loadSettings(path, names);
    EXPECT_EQ(second.window, (WindowSettings{std::nullopt, 1000, 750, false}));
    std::ifstream rewritten(path);
    std::stringstream after;
    after << rewritten.rdbuf();
    rewritten.close();  // Windows deletes no file that is open
    EXPECT_NE(after.str().find("# pilot1.fire = Space, Return"), std::string::npos);
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvalix
