// The messages two machines exchange: what one writes the other reads back,
// and bytes from a broken or hostile peer are refused, never trusted.
#include <gtest/gtest.h>

#include "net/messages.hpp"

namespace korvalix::net {
namespace {

TEST(NetMessages, KeysOfManyTicksComeBackAsSent) {
    Keys keys;
    keys.ack = 1234567;
    keys.first = 99;
    keys.stamp = 65535;
    keys.echo = 7;
    keys.echoAge = 300;
    // Runs of empty ticks, arrows (a zero and a scan code), letters, a key of
    // a byte above 127 and one of a lone zero byte.
    keys.ticks = {{}, {}, {}, {keys::left, "a", keys::tab}, {}, {keys::del}, {std::string(1, char(0xE9))},
                  {std::string(1, '\0')}, {}};
    const Message back = decode(encode(keys));
    const Keys& got = std::get<Keys>(back);
    EXPECT_EQ(got.ack, keys.ack);
    EXPECT_EQ(got.first, keys.first);
    EXPECT_EQ(got.stamp, keys.stamp);
    EXPECT_EQ(got.echo, keys.echo);
    EXPECT_EQ(got.echoAge, keys.echoAge);
    EXPECT_EQ(got.ticks, keys.ticks);
    // Nine ticks, mostly empty: the wire carries little more than the keys
    // (the two odd keys are written out whole).
    EXPECT_LE(encode(keys).size(), 30u);
}

TEST(NetMessages, TheStartCarriesTheHostsFilesWhole) {
    Start start;
    start.build = "korvalix 1.1 (git abc)";
    start.seed = 1993.5;
    start.sound = true;
    start.files = {{"korvalix.dat", "C:\\KORVALIX\r\n"}, {"KORVALIX/scores.2", std::nullopt}};
    start.delay = 9;
    start.historyTicks = 4000;
    start.joinTick = 4100;
    const Start got = std::get<Start>(decode(encode(start)));
    EXPECT_EQ(got.build, start.build);
    EXPECT_EQ(got.seed, start.seed);
    EXPECT_TRUE(got.sound);
    ASSERT_EQ(got.files.size(), 2u);
    EXPECT_EQ(got.files[0].bytes, start.files[0].bytes);
    EXPECT_FALSE(got.files[1].bytes);
    EXPECT_EQ(got.delay, 9u);
    EXPECT_EQ(got.historyTicks, 4000u);
    EXPECT_EQ(got.joinTick, 4100u);
}

TEST(NetMessages, BrokenBytesAreRefused) {
    const Bytes goodKeys = encode(Keys{5, 6, {{"x"}}, 1, 2, 3});
    const Bytes truncated(goodKeys.begin(), goodKeys.end() - 1);
    Bytes trailing = goodKeys;
    trailing.push_back(0);
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"nothing at all", {}},
        {"an unknown message", {0x7F}},
        {"a message cut short", truncated},
        {"bytes after the message", trailing},
        // keys: ack, first, stamps, then 3 ticks whose run of empties claims 200
        {"a run of ticks longer than the message says", {4, 0, 0, 0, 0, 0, 3, 0x91, 0x03}},
        {"more keys in a tick than a keyboard holds", {4, 0, 0, 0, 0, 0, 1, 0x82, 0x01}},
        {"more ticks than a message may carry", {4, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0x7F}},
        {"an empty key", {4, 0, 0, 0, 0, 0, 1, 2, 0}},
        {"a number that never ends", {4, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"a build name of a megabyte", [] {
             Writer out;
             out.byte(1).number(1).number(1 << 20);
             return out.take();
         }()},
    };
    for (const Case& c : cases) EXPECT_THROW(decode(c.bytes), BadMessage) << c.what;
}

}  // namespace
}  // namespace korvalix::net
