// What a run leaves behind when the disk, the pipe or the terminal fails it:
// each output whole or not at all, the old file kept, a message and status 1
// for each that failed, and every other output still written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/command_run.hpp"
#include "support/file_bytes.hpp"
#include "support/scratch_drive.hpp"

extern char** environ;

namespace korvalix {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::writeFileBytes;

// The program started with its stdout into a pipe and stderr into a file;
// `readerGone` closes the pipe's reading end first.
struct Started {
    pid_t pid = -1;
    int status = -1;
    int wait() {
        int raw = 0;
        while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status;
    }
};

Started start(const std::vector<std::string>& arguments, const fs::path& errors, bool readerGone) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    if (readerGone) ::close(ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Started started;
    // The child starts with SIGPIPE as a shell leaves it: its default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    EXPECT_EQ(posix_spawn(&started.pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (!readerGone) ::close(ends[0]);
    return started;
}

const char* const shortScript = "seed=1\nidle*10\n";

TEST(Outputs, AReaderThatIsGoneFailsThatOutputAndTheOthersAreWritten) {
    const testing::ScratchDrive drive;
    writeFileBytes(drive.beside("keys.txt"), shortScript);
    Started run = start({testing::korvalixBinary().string(), "--headless", "--drive", drive.path().string(), "--script",
                         drive.beside("keys.txt").string(), "--dump-screen", "/dev/stdout", "--dump-state",
                         drive.beside("state.json").string()},
                        drive.beside("errors.txt"), true);
    EXPECT_EQ(run.wait(), 1);
    const std::string errors = fileBytes(drive.beside("errors.txt"));
    EXPECT_NE(errors.find("cannot write /dev/stdout: Broken pipe"), std::string::npos) << errors;
    EXPECT_NE(fileBytes(drive.beside("state.json")).find("\"mode\""), std::string::npos);
}

TEST(Outputs, SighupEndsTheRunWithItsOutputsWritten) {
    const testing::ScratchDrive drive;
    writeFileBytes(drive.beside("keys.txt"), "seed=1\nidle*100000000\n");
    Started run = start({testing::korvalixBinary().string(), "--headless", "--drive", drive.path().string(), "--script",
                         drive.beside("keys.txt").string(), "--dump-state", drive.beside("state.json").string()},
                        drive.beside("errors.txt"), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(run.pid, SIGHUP);
    EXPECT_EQ(run.wait(), 0) << fileBytes(drive.beside("errors.txt"));
    EXPECT_NE(fileBytes(drive.beside("state.json")).find("\"mode\""), std::string::npos);
}

// A full disk: the old dumps stay as they were, nothing half written is
// left, each output that failed is named, and the run ends with status 1.
TEST(Outputs, AFullDiskKeepsTheOldFiles) {
    const testing::ScratchDrive drive;
    const fs::path disk = drive.beside("disk");
    fs::create_directories(disk);
    if (::mount("korvalix-test", disk.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const char* const outputs[] = {"screen.bin", "state.json", "shot.png", "played.txt", "sound.wav"};
    for (const char* name : outputs) writeFileBytes(disk / name, std::string("old ") + name);
    // The rest of the disk taken.
    {
        std::string block(4096, 'x');
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    writeFileBytes(drive.beside("keys.txt"), shortScript);
    const fs::path errors = drive.beside("errors.txt");
    const int status = testing::runCommand(
        {testing::korvalixBinary().string(), "--headless", "--drive", drive.path().string(), "--script",
         drive.beside("keys.txt").string(), "--dump-screen", (disk / "screen.bin").string(), "--dump-state",
         (disk / "state.json").string(), "--screenshot", (disk / "shot.png").string(), "--record",
         (disk / "played.txt").string(), "--sound", "--audio-out", (disk / "sound.wav").string()},
        {.input = {}, .output = {}, .errors = errors, .environment = {}});
    EXPECT_EQ(status, 1);
    const std::string told = fileBytes(errors);
    for (const char* name : outputs) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileBytes(disk / name), std::string("old ") + name);
        EXPECT_NE(told.find((disk / name).string()), std::string::npos) << told;
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), std::size(outputs) + 1) << "temporaries left behind";
}

}  // namespace
}  // namespace korvalix
