#pragma once
// What the netplay tests share: a free port, key scripts for the two seats,
// and a korvalix process with its own drive and outputs.
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix::testing {

// A UDP port of the system's choosing, free a moment ago.
inline int freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

inline std::string repeat(const std::string& tokens, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += tokens + " ";
    return out;
}

// The host steers the menu to a two-pilot game and types pilot 1's name,
// then flies pilot 1; the space bars are there for the briefing whenever
// it comes.
inline std::string hostScript(int playRounds) {
    return "seed=11 right*2 space space \"Ann\" enter " + repeat("idle*10 space", 30) + "idle*30 " +
           repeat("up*3 space*20 idle*20 down*3 space*20 idle*20", playRounds) + "idle*100";
}

// The guest cannot know when its name is asked for: it keeps typing it, and
// only pilot 2's line takes it. In play its own arrows and Enter fly pilot 2.
inline std::string guestScript(int playRounds) {
    return repeat("\"Bob\" enter idle*3", 400) + repeat("down idle*5 enter*5 up idle*5 enter*5", playRounds * 2) +
           "idle*300";
}

struct Peer {
    ScratchDrive drive;
    int status = -1;
    std::string state, screen, errors, recorded;

    // `korvalix --headless` on this drive with `keys` (none: no script) and
    // `arguments`; the outputs are read back when it ends.
    void run(const std::string& keys, const std::vector<std::string>& arguments,
             const std::vector<std::string>& before = {}) {
        std::vector<std::string> command = before;
        command.insert(command.end(), {korvalixBinary().string(), "--headless", "--drive", drive.path().string(),
                                       "--dump-state", drive.beside("state.json").string(),
                                       "--dump-screen", drive.beside("screen.bin").string(),
                                       "--record", drive.beside("recorded.txt").string()});
        if (!keys.empty()) {
            writeFileBytes(drive.beside("keys.txt"), keys + "\n");
            command.insert(command.end(), {"--script", drive.beside("keys.txt").string()});
        }
        command.insert(command.end(), arguments.begin(), arguments.end());
        CommandFiles files;
        files.errors = drive.beside("stderr.txt");
        status = runCommand(command, files);
        state = fileBytes(drive.beside("state.json"));
        screen = fileBytes(drive.beside("screen.bin"));
        errors = fileBytes(drive.beside("stderr.txt"));
        recorded = fileBytes(drive.beside("recorded.txt"));
    }
};

}  // namespace korvalix::testing
