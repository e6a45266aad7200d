#include <gtest/gtest.h>

#include "host/key_script.hpp"
#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/keyboard.hpp"
#ifndef _WIN32
#include "support/limited_child.hpp"  // fork: POSIX only
#endif

namespace korvalix {
namespace {

std::vector<KeyString> keysOf(const KeyScript& script) {
    std::vector<KeyString> keys;
    for (const ScriptToken& token : script.expanded()) keys.push_back(token.key);
    return keys;
}

TEST(KeyScript, ReadsEveryKindOfToken) {
    struct Case {
        const char* text;
        std::vector<KeyString> keys;
    } cases[] = {
        {"esc enter tab backspace space", {keys::esc, keys::enter, keys::tab, keys::backspace, keys::space}},
        {"left right up down insert delete", {keys::left, keys::right, keys::up, keys::down, keys::insert, keys::del}},
        {"idle a K + - 1 \\", {"", "a", "K", "+", "-", "1", "\\"}},
        {"\"Ab c\"", {"A", "b", " ", "c"}},
        {"\"#1\" quote", {"#", "1", "\""}},
        {"left*3 idle*2", {keys::left, keys::left, keys::left, "", ""}},
        {"\"ab\"*2", {"a", "b", "a", "b"}},
        {"a # b c\n d", {"a", "d"}},
        {"a# b\nleft*2#c\n\"#\"#d", {"a", keys::left, keys::left, "#"}},
        {"*", {"*"}},
        {"x*0 y", {"y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(keysOf(parseKeyScript(c.text)), c.keys) << c.text;
}

TEST(KeyScript, SeedOnlyAsTheFirstToken) {
    EXPECT_EQ(parseKeyScript("seed=42 a").seed, 42.0);
    EXPECT_EQ(parseKeyScript("# comment\nseed=7\n").seed, 7.0);
    // A seed as C's %g writes it, with a signed exponent (the page's library writes no other way).
    EXPECT_EQ(parseKeyScript("seed=1.07566858e+09 a").seed, 1075668580.0);
    // A ticket's seed is written in plain digits and reads back the same.
    EXPECT_EQ(writeKeyScript({}, 2147483646.0).find("seed=2147483646\n") != std::string::npos, true);
    EXPECT_THROW(parseKeyScript("a seed=42"), ScriptError);
    EXPECT_THROW(parseKeyScript("seed=x"), ScriptError);
    for (const char* text : {"seed=nan", "seed=inf", "seed=-inf", "seed=NAN", "seed=1e999"})
        EXPECT_THROW(parseKeyScript(text), ScriptError) << text;
}

TEST(KeyScript, RefusesWhatItCannotRead) {
    for (const char* text : {"escape", "ab", "\"unclosed", "\"\"", "a*-1", "a*x", "\"a\nb\""}) {
        try {
            parseKeyScript(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ScriptError& error) {
            EXPECT_NE(std::string(error.what()).find("line"), std::string::npos) << error.what();
        }
    }
}

#ifndef _WIN32
// A script's repeats stay runs: memory follows the file's size, not the keys
// it stands for, up to the stated bound, beyond which it is refused.
TEST(KeyScript, RepeatsCostWhatTheirTextDoes) {
    const std::string forty(40, 'a');
    const std::string result = testing::inLimitedChild([&] {
        const KeyScript bomb = parseKeyScript("a*100000000 \"" + forty + "\"*100000000");
        return std::to_string(bomb.runs.size()) + " runs, " + std::to_string(bomb.keyCount()) + " keys";
    }, 64u << 20);
    EXPECT_EQ(result, "2 runs, 4100000000 keys");

    std::string beyond;
    for (int i = 0; i < 3; ++i) beyond += "\"" + forty + "\"*100000000\n";
    try {
        parseKeyScript(beyond);
        ADD_FAILURE() << "a script beyond the bound was accepted";
    } catch (const ScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("line 3: the script stands for more than 10000000000 keys"),
                  std::string::npos)
            << error.what();
    }

    // Played, a run gives its keys in order, its times over.
    Clock clock;
    Keyboard keyboard(clock);
    keyboard.useScript(parseKeyScript("\"ab\"*2 idle x").runs);
    std::vector<KeyString> played;
    try {
        for (;;) played.push_back(keyboard.pollKey());
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.status, 0);
    }
    EXPECT_EQ(played, (std::vector<KeyString>{"a", "b", "a", "b", "", "x"}));
}
#endif

// A token quoted in a message shows its control bytes escaped.
TEST(KeyScript, MessagesEscapeControlBytes) {
    try {
        parseKeyScript("\x1b[2J");
        ADD_FAILURE();
    } catch (const ScriptError& error) {
        EXPECT_EQ(std::string(error.what()), "line 1: unknown key: \\x1b[2J");
    }
}

TEST(KeyScript, WrittenScriptReadsBackTheSameKeys) {
    std::vector<ScriptToken> tokens;
    for (const KeyString& key : {keys::none, keys::none, keys::none, keys::left, KeyString("\""),
                                 KeyString("#"), keys::space, keys::space, KeyString("a"), keys::esc})
        tokens.push_back({key});
    KeyScript back = parseKeyScript(writeKeyScript(tokens, 12345.0));
    EXPECT_EQ(back.seed, 12345.0);
    const std::vector<ScriptToken> backTokens = back.expanded();
    ASSERT_EQ(backTokens.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(backTokens[i].key, tokens[i].key) << i;
    EXPECT_NE(writeKeyScript(tokens, std::nullopt).find("idle*3"), std::string::npos);
}

}  // namespace
}  // namespace korvalix
