// SIGTERM and SIGINT end a headless run as the end of its script does: the
// requested outputs are written and the status is 0.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

namespace korvalix {
namespace {

TEST(StopSignals, EndTheRunWithItsOutputsWritten) {
    for (int signal : {SIGTERM, SIGINT}) {
        testing::ScratchDrive drive;
        // Far more than the signal leaves time for.
        testing::writeFileBytes(drive.beside("script.txt"), "seed=1\nleft*3 enter space \"Ace\" enter space idle*3000000\n");
        const std::string binary = testing::korvalixBinary().string();
        const std::string state = drive.beside("state.json").string();
        const std::string script = drive.beside("script.txt").string();
        const std::string root = drive.path().string();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(binary.c_str(), binary.c_str(), "--headless", "--drive", root.c_str(), "--script", script.c_str(),
                    "--dump-state", state.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the run ended before the signal";
        ::kill(child, signal);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_NE(testing::fileBytes(state).find("\"frames\""), std::string::npos) << strsignal(signal);
    }
}

}  // namespace
}  // namespace korvalix
