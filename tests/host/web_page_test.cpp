// The page's URL in the command line's terms.
#include "host/web/web_page.hpp"

#include <gtest/gtest.h>

#include <map>

namespace korvalix {
namespace {

PageRun pageRun(const std::map<std::string, std::string>& url) {
    return readPageRun([&](const char* name) -> std::optional<std::string> {
        auto found = url.find(name);
        if (found == url.end()) return std::nullopt;
        return found->second;
    });
}

TEST(WebPage, WithoutAScriptTheGameIsLiveOnThePlayersDrive) {
    PageRun run = pageRun({});
    EXPECT_EQ(run.drive, PageDrive::saved);
    EXPECT_FALSE(run.script);
    EXPECT_FALSE(run.seed);
    EXPECT_FALSE(run.sound);
    EXPECT_FALSE(run.fast);
    EXPECT_EQ(run.problem, "");
}

TEST(WebPage, AScriptedRunKeepsToAFreshDriveUnlessAskedForTheSavedOne) {
    struct Case {
        std::map<std::string, std::string> url;
        PageDrive drive;
    } cases[] = {
        {{{"script", "idle"}}, PageDrive::fresh},
        {{{"script", "idle"}, {"drive", "saved"}}, PageDrive::saved},
        {{{"script", "idle"}, {"drive", "bare"}}, PageDrive::bare},
        {{{"drive", "bare"}}, PageDrive::bare},
        {{{"drive", "saved"}}, PageDrive::saved},
    };
    for (const Case& c : cases) EXPECT_EQ(pageRun(c.url).drive, c.drive) << (c.url.count("drive") ? c.url.at("drive") : "");
}

TEST(WebPage, ParametersReadAsTheCommandLineReadsItsOptions) {
    PageRun run = pageRun({{"seed", "-42"}, {"script", "left*3 + # climb\n"}, {"sound", "1"}, {"fast", "1"}});
    EXPECT_EQ(run.seed, -42.0);
    EXPECT_EQ(run.script, "left*3 + # climb\n");
    EXPECT_TRUE(run.sound);
    EXPECT_TRUE(run.fast);
    EXPECT_EQ(run.problem, "");
    EXPECT_FALSE(pageRun({{"sound", "0"}}).sound);
    EXPECT_EQ(pageRun({{"script", "idle"}, {"speed", "3000"}}).speed, 3000);
}

TEST(WebPage, AParameterThatCannotBeUsedIsNamed) {
    struct Case {
        std::map<std::string, std::string> url;
        std::string problem;
    } cases[] = {
        {{{"seed", "x"}}, "seed needs a whole number from -2147483647 to 2147483647, not \"x\""},
        {{{"seed", "2147483648"}}, "seed needs a whole number from -2147483647 to 2147483647, not \"2147483648\""},
        {{{"seed", "1.5"}}, "seed needs a whole number from -2147483647 to 2147483647, not \"1.5\""},
        {{{"sound", "yes"}}, "sound=yes: only 1 or 0"},
        {{{"drive", "/etc"}}, "drive=/etc: only saved or bare"},
        {{{"fast", "-1"}, {"script", "idle"}}, "fast=-1: only 1 or 0"},
        {{{"script", "\"unclosed"}}, "script: "},
        {{{"script", "idle"}, {"speed", "32001"}}, "speed needs a whole number from 0 to 32000, not \"32001\""},
        {{{"speed", "100"}}, "speed=N is for a script on a fresh drive"},
        {{{"script", "idle"}, {"drive", "saved"}, {"speed", "100"}}, "speed=N is for a script on a fresh drive"},
    };
    for (const Case& c : cases) EXPECT_EQ(pageRun(c.url).problem.substr(0, c.problem.size()), c.problem);
    EXPECT_GT(pageRun({{"script", "\"unclosed"}}).problem.size(), 8u) << "the script's own fault is named";
}

TEST(WebPage, TheHeadlessPaceWithoutAScriptIsLeftWithANote) {
    PageRun run = pageRun({{"fast", "1"}});
    EXPECT_FALSE(run.fast);
    EXPECT_EQ(run.problem, "");
    EXPECT_NE(run.note, "");
    EXPECT_TRUE(pageRun({{"fast", "1"}, {"script", "idle"}}).fast);
}

}  // namespace
}  // namespace korvalix
