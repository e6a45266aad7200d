// The data files as installed, read back through the game's own readers.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/failure.hpp"
#include "platform/machine.hpp"

#include "support/file_bytes.hpp"

namespace korvalix::testing {
namespace {

struct InstalledFiles {
    InstalledFiles() : machine(KORVALIX_TEST_DRIVE) { machine.files.chdir("C:\\KORVALIX"); }
    Files& files() { return machine.files; }
    Machine machine;
};

std::string installedBytes(const std::string& name) {
    return fileBytes(std::filesystem::path(KORVALIX_TEST_DRIVE) / "KORVALIX" / name);
}

TEST(ArtDataFiles, TheHelpFileHoldsTwelveFieldsThatFitTheScreen) {
    InstalledFiles installed;
    installed.files().open("hlp.f", OpenMode::input);
    std::vector<std::string> fields;
    for (int i = 0; i < 12; ++i) fields.push_back(installed.files().readField());
    // Exactly twelve: a thirteenth read runs past the end.
    EXPECT_THROW(installed.files().readField(), Failure);
    installed.files().close();
    for (const std::string& field : fields) EXPECT_LE(field.size(), 40u) << field;
    EXPECT_NE(fields[0], "");
    // Twelve lines, so no field was split at a comma, and every line ends CR LF.
    const std::string bytes = installedBytes("hlp.f");
    int lines = 0;
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 12);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);
}

// The layout the game writes: nine scores of 14 characters, the tenth from
// character 126, then the ten names, every line CR LF.
std::string writtenTable(const std::vector<int>& scores, const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < scores.size(); ++i) {
        std::string item = (scores[i] < 0 ? "-" : " ") + std::to_string(std::abs(scores[i])) + " ";
        if (i < 9) item.resize(14, ' ');
        out += item;
    }
    out += "\r\n";
    for (const std::string& name : names) out += name + "\r\n";
    return out;
}

TEST(ArtDataFiles, BothScoreTablesHoldTenRowsInTheGamesOwnLayout) {
    for (const char* table : {"scores.1", "scores.2"}) {
        SCOPED_TRACE(table);
        InstalledFiles installed;
        installed.files().open(table, OpenMode::input);
        std::vector<int> scores;
        std::vector<std::string> names;
        for (int i = 0; i < 10; ++i) scores.push_back(installed.files().readNumberField());
        for (int i = 0; i < 10; ++i) names.push_back(installed.files().readField());
        installed.files().close();
        for (int i = 0; i < 10; ++i) {
            EXPECT_GT(scores[i], 0);
            EXPECT_LT(scores[i], 1000);  // modest: a first game can get onto the table
            EXPECT_NE(names[i], "");
            if (i > 0) { EXPECT_LE(scores[i], scores[i - 1]) << "best first"; }
            // Two-player rows name both pilots as the game joins them.
            if (std::string(table) == "scores.2") { EXPECT_NE(names[i].find(" & "), std::string::npos) << names[i]; }
        }
        EXPECT_EQ(installedBytes(table), writtenTable(scores, names));
    }
}

TEST(ArtDataFiles, TheSpeedFileHoldsOneNumberInItsPrintedForm) {
    InstalledFiles installed;
    installed.files().open("speed.cfg", OpenMode::input);
    const int speed = installed.files().readNumberField();
    installed.files().close();
    EXPECT_GT(speed, 0);
    EXPECT_LE(speed, 32000);
    EXPECT_EQ(installedBytes("speed.cfg"), " " + std::to_string(speed) + " \r\n");
}

}  // namespace
}  // namespace korvalix::testing
