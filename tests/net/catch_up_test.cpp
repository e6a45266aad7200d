// Catching up instead of handing state over: a guest who leaves mid-mission
// and comes back, and a spectator who joins a game under way, replay the
// session's keys from the start at full speed and end on the same screen as
// the host.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/run.hpp"
#include "net/net_peers.hpp"
#include "platform/failure.hpp"
#include "platform/host.hpp"
#include "support/state_json.hpp"

namespace korvalix::testing {
namespace {

// A host that keeps virtual time ten times faster than real time, as a
// window keeps it at one: the game lasts long enough for others to come
// and go while it runs.
class TenTimesPacedHost final : public Host {
public:
    void present(const Screen&) override {}
    void pumpInput(Keyboard&) override {}
    void waitUntil(cost::Picos virtualTime) override {
        const auto due = start_ + std::chrono::microseconds(virtualTime / cost::microsecond / 10);
        std::this_thread::sleep_until(due);
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

TEST(NetplayCatchUp, AGuestWhoComesBackAndALateSpectatorEndWithTheHost) {
    const int port = freeUdpPort();
    Peer host, firstGuest, secondGuest, spectator;
    // About a minute and a half of game time: nine seconds at the host's pace.
    const std::string hostKeys = hostScript(60);
    Options options;
    options.headless = true;
    options.netHost = true;
    options.hostPort = uint16_t(port);
    options.drive = host.drive.path();
    options.script = host.drive.beside("keys.txt");
    options.dumpState = host.drive.beside("state.json");
    options.dumpScreen = host.drive.beside("screen.bin");
    writeFileBytes(*options.script, hostKeys + "\n");
    std::thread hosting([&] {
        TenTimesPacedHost paced;
        host.status = runKorvalix(options, paced);
    });
    const std::string address = "127.0.0.1:" + std::to_string(port);
    usleep(100000);
    // The first guest plays a second and a half of real time (some fifteen
    // seconds of game, well into the mission), then is stopped and leaves.
    // The pilot comes back once the first program has gone (it sends its last
    // ticks before it goes, longer on a busy machine) and its seat has been
    // quiet for more than the second after which a returning pilot takes it.
    std::thread first([&] { firstGuest.run(guestScript(40), {"--join", address}, {"timeout", "-s", "TERM", "1.5"}); });
    first.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    std::thread second([&] { secondGuest.run(guestScript(90), {"--join", address}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    spectator.run("", {"--watch", address});
    second.join();
    hosting.join();
    host.state = fileBytes(host.drive.beside("state.json"));
    host.screen = fileBytes(host.drive.beside("screen.bin"));

    ASSERT_EQ(host.status, 0);
    EXPECT_EQ(firstGuest.status, 124) << "stopped by timeout: " << firstGuest.errors;
    ASSERT_EQ(secondGuest.status, 0) << secondGuest.errors;
    ASSERT_EQ(spectator.status, 0) << spectator.errors;
    const Json dump = parseJson(host.state);
    EXPECT_GT(dump["frames"].integer(), 1500) << "the game went on well past the comings and goings";
    EXPECT_EQ(secondGuest.state, host.state);
    EXPECT_EQ(secondGuest.screen, host.screen);
    EXPECT_EQ(spectator.state, host.state);
    EXPECT_EQ(spectator.screen, host.screen);
    // The guest who came back replayed the first guest's part too.
    EXPECT_EQ(secondGuest.recorded, spectator.recorded);
}

}  // namespace
}  // namespace korvalix::testing
