#include <gtest/gtest.h>

#include "host/key_script.hpp"

namespace korvalix {
namespace {

std::vector<KeyString> keysOf(const KeyScript& script) {
    std::vector<KeyString> keys;
    for (const ScriptToken& token : script.tokens) keys.push_back(token.key);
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
    EXPECT_THROW(parseKeyScript("a seed=42"), ScriptError);
    EXPECT_THROW(parseKeyScript("seed=x"), ScriptError);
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

TEST(KeyScript, WrittenScriptReadsBackTheSameKeys) {
    std::vector<ScriptToken> tokens;
    for (const KeyString& key : {keys::none, keys::none, keys::none, keys::left, KeyString("\""),
                                 KeyString("#"), keys::space, keys::space, KeyString("a"), keys::esc})
        tokens.push_back({key});
    KeyScript back = parseKeyScript(writeKeyScript(tokens, 12345.0));
    EXPECT_EQ(back.seed, 12345.0);
    ASSERT_EQ(back.tokens.size(), tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(back.tokens[i].key, tokens[i].key) << i;
    EXPECT_NE(writeKeyScript(tokens, std::nullopt).find("idle*3"), std::string::npos);
}

}  // namespace
}  // namespace korvalix
