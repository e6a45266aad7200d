// Two machines playing one game over loopback: each with its own key script,
// they end in the same state, and the merged stream either recorded replays
// alone to that end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/net_peers.hpp"
#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/program_run.hpp"
#include "support/scratch_drive.hpp"
#include "support/state_json.hpp"

namespace korvalix::testing {
namespace {

namespace fs = std::filesystem;

// Runs `korvalix --headless` as host and as guest at once, each with its script.
void playTogether(Peer& host, const std::string& hostKeys, Peer& guest, const std::string& guestKeys,
                  std::vector<std::string> hostExtra = {}, std::vector<std::string> guestExtra = {}) {
    const std::string port = std::to_string(freeUdpPort());
    hostExtra.insert(hostExtra.begin(), {"--host", port});
    guestExtra.insert(guestExtra.begin(), {"--join", "127.0.0.1:" + port});
    std::thread hosting([&] { host.run(hostKeys, hostExtra); });
    // The host is listening within moments; the guest tries for ten seconds anyway.
    usleep(100000);
    guest.run(guestKeys, guestExtra);
    hosting.join();
}

TEST(Netplay, TwoMachinesEndAlikeAndTheMergedStreamReplaysAlone) {
    Peer host, guest;
    const std::optional<std::string> guestScoresBefore = guest.drive.get("KORVALIX/scores.2");
    const std::optional<std::string> guestSpeedBefore = guest.drive.get("KORVALIX/speed.cfg");
    // The host's own speed, which the guest must play at too.
    host.drive.put("KORVALIX/speed.cfg", "1500\r\n");
    playTogether(host, hostScript(12), guest, guestScript(12));
    ASSERT_EQ(host.status, 0) << host.errors;
    ASSERT_EQ(guest.status, 0) << guest.errors;
    ASSERT_FALSE(host.state.empty());
    EXPECT_EQ(host.state, guest.state);
    EXPECT_EQ(host.recorded, guest.recorded);

    const Json dump = parseJson(host.state);
    const Json& pilots = dump["state"]["pilots"];
    EXPECT_EQ(dump["state"]["playerCount"].integer(), 2);
    EXPECT_GT(dump["frames"].integer(), 500) << "the game was played for a while";
    EXPECT_EQ(dump["state"]["gameSpeed"].integer(), 1500) << "the guest played at the host's speed";
    // Pilot 1's line took only the host's typing, pilot 2's only the guest's.
    EXPECT_EQ(pilots[0]["name"].text, "Ann");
    const std::string second = pilots[1]["name"].text;
    EXPECT_EQ(std::string("Bob").substr(3 - second.size()), second);
    // The guest flew pilot 2 with its own arrows and Enter.
    EXPECT_NE(host.recorded.find(" s"), std::string::npos);
    EXPECT_NE(host.recorded.find("tab"), std::string::npos);

    // The recording is an ordinary key script: alone, it plays the same game.
    ScratchDrive replayDrive;
    replayDrive.put("KORVALIX/speed.cfg", "1500\r\n");
    const ProgramRun replay = runHeadless(replayDrive, host.recorded);
    EXPECT_EQ(replay.status, 0) << replay.errors;
    EXPECT_EQ(replay.state, host.state);

    // The guest played on a scratch copy: its own drive is as it was.
    EXPECT_EQ(guest.drive.get("KORVALIX/scores.2"), guestScoresBefore);
    EXPECT_EQ(guest.drive.get("KORVALIX/speed.cfg"), guestSpeedBefore);
}

TEST(Netplay, AnotherBuildIsRefusedNamingBothVersions) {
    Peer host, guest;
    // The guest's build identity differs: only a test can make that so.
    const std::string port = std::to_string(freeUdpPort());
    std::thread hosting([&] {
        writeFileBytes(host.drive.beside("keys.txt"), hostScript(1) + "\n");
        CommandFiles files;
        files.errors = host.drive.beside("stderr.txt");
        // The host waits for a guest that never comes; it is stopped below.
        host.status = runCommand({"timeout", "-s", "TERM", "3", korvalixBinary().string(), "--headless", "--drive",
                                  host.drive.path().string(), "--script", host.drive.beside("keys.txt").string(),
                                  "--host", port},
                                 files);
    });
    usleep(100000);
    Options options;
    options.join = "127.0.0.1:" + port;
    options.netBuild = "korvalix 0.9 (an older one)";
    const ProgramRun run = runHeadless(guest.drive, "idle", options);
    hosting.join();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("korvalix 0.9 (an older one)"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("korvalix 1."), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("same build"), std::string::npos) << run.errors;
}

TEST(Netplay, NoGameAtTheAddressIsSaidPlainly) {
    ScratchDrive drive;
    Options options;
    options.join = "127.0.0.1:" + std::to_string(freeUdpPort());
    const ProgramRun run = runHeadless(drive, "idle", options);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("no game answers at 127.0.0.1:"), std::string::npos) << run.errors;
}

TEST(Netplay, ABitFlippedOnOneMachineIsCaughtWithinASecondOnBoth) {
    Peer host, guest;
    const std::string port = std::to_string(freeUdpPort());
    constexpr int flippedAt = 700;  // ten seconds of game time, in the menu and names
    std::thread hosting([&] {
        Options options;
        options.netHost = true;
        options.hostPort = uint16_t(std::stoi(port));
        options.netFlipBitAt = flippedAt;
        const ProgramRun run = runHeadless(host.drive, hostScript(20), options);
        host.status = run.status;
        host.errors = run.errors;
    });
    usleep(100000);
    writeFileBytes(guest.drive.beside("keys.txt"), guestScript(20) + "\n");
    CommandFiles files;
    files.errors = guest.drive.beside("stderr.txt");
    guest.status = runCommand({korvalixBinary().string(), "--headless", "--drive", guest.drive.path().string(),
                               "--script", guest.drive.beside("keys.txt").string(), "--join", "127.0.0.1:" + port},
                              files);
    guest.errors = fileBytes(guest.drive.beside("stderr.txt"));
    hosting.join();
    for (const Peer* peer : {&host, &guest}) {
        EXPECT_EQ(peer->status, 1) << peer->errors;
        const std::size_t said = peer->errors.find("no longer play the same game");
        ASSERT_NE(said, std::string::npos) << peer->errors;
        // The first hash after the flip: within a second (70 ticks) of it.
        const std::size_t at = peer->errors.find("at tick ", said);
        ASSERT_NE(at, std::string::npos);
        const int tick = std::stoi(peer->errors.substr(at + 8));
        EXPECT_GT(tick, flippedAt);
        EXPECT_LE(tick, flippedAt + 70);
    }
    // Each left its key stream and its state beside its own drive.
    for (const auto& [peer, seat] : {std::pair{&host, "host"}, std::pair{&guest, "guest"}}) {
        const fs::path drive = peer->drive.path();
        const fs::path keys = drive.parent_path() / (drive.filename().string() + ".desync-" + seat + ".keys.txt");
        const fs::path state = drive.parent_path() / (drive.filename().string() + ".desync-" + seat + ".state.json");
        EXPECT_TRUE(fs::exists(keys)) << keys;
        EXPECT_NO_THROW(parseJson(fileBytes(state))) << state;
    }
}

}  // namespace
}  // namespace korvalix::testing
