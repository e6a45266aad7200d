// The real window under Xvfb, played from real key presses: a remapped key
// is recorded as the game's key it gives, typed names keep their letters,
// bad settings lines are each named while the game plays on, and SIGTERM
// ends the program as closing the window does (outputs written, status 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host/key_script.hpp"
#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

TEST(WindowKeys, ARemappedKeyIsRecordedAsTheGamesKeyAndNamesStayLetters) {
    const auto xvfbRun = testing::onPath("xvfb-run");
    if (!xvfbRun || !testing::onPath("xdotool")) GTEST_SKIP() << "no xvfb-run or xdotool";
    testing::ScratchDrive drive;
    const auto config = drive.beside("config");
    std::filesystem::create_directories(config / "korvalix");
    testing::writeFileBytes(config / "korvalix" / "korvalix.ini",
                            "[keys]\npilot1.fire = X\nbogus line\n[window]\nscale = huge\n[colours]\nsky = blue\n");
    // Into the first mission with the name "Xax", then x three times, up, x.
    const std::string keys =
        "Left Left Left Return pause space pause shift+x a x Return pause space pause pause x x x pause Up x pause";
    testing::CommandFiles files;
    files.errors = drive.beside("stderr.txt");
    files.environment = {"XDG_CONFIG_HOME=" + config.string(), "SDL_AUDIODRIVER=dummy",
                         "ASAN_OPTIONS=detect_leaks=0", "KEYS=" + keys};
    const int status = testing::runCommand(
        {xvfbRun->string(), "-a", "-s", "-screen 0 1024x768x24",
         std::string(KORVALIX_SOURCE_DIR) + "/tests/host/window_keys.sh", testing::korvalixBinary().string(),
         "--drive", drive.path().string(), "--seed", "1", "--record", drive.beside("played.txt").string(),
         "--dump-state", drive.beside("state.json").string()},
        files);
    const std::string errors = testing::fileBytes(drive.beside("stderr.txt"));
    EXPECT_EQ(status, 0) << errors;
    const std::string ini = (config / "korvalix" / "korvalix.ini").string();
    for (const std::string& line : {ini + ":3: \"bogus line\" is not a name = value line",
                                   ini + ":5: scale needs a whole number", ini + ":6: unknown section [colours]"})
        EXPECT_NE(errors.find("korvalix: " + line), std::string::npos) << errors;

    EXPECT_NE(testing::fileBytes(drive.beside("state.json")).find("\"Xax\""), std::string::npos);
    std::vector<KeyString> played;
    for (const ScriptToken& token : parseKeyScript(testing::fileBytes(drive.beside("played.txt"))).expanded())
        if (!token.key.empty()) played.push_back(token.key);
    const std::vector<KeyString> name = {"X", "a", "x", keys::enter};
    auto typed = std::search(played.begin(), played.end(), name.begin(), name.end());
    ASSERT_NE(typed, played.end()) << testing::fileBytes(drive.beside("played.txt"));
    // After the name: the briefing's space, then four volleys and a climb, never an x.
    const std::vector<KeyString> after(typed + 4, played.end());
    EXPECT_EQ(after, (std::vector<KeyString>{" ", " ", " ", " ", keys::up, " "}))
        << testing::fileBytes(drive.beside("played.txt"));
}

}  // namespace
}  // namespace korvalix
