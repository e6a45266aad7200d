// The Windows drive: what files_test.cpp checks with symbolic links, FIFOs
// and devices on POSIX, with Windows' own ways out of a folder: junctions
// (mount points), device names and alternate data streams; and the sharing
// that lets a file be replaced while the game reads another.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.hpp"
#include "platform/failure.hpp"
#include "platform/files.hpp"
#include "platform/host_files.hpp"
#include "support/command_run.hpp"
#include "support/scratch_drive.hpp"

namespace fs = std::filesystem;

namespace korvalix {
namespace {

// The mount point's reparse data, as FSCTL_SET_REPARSE_POINT takes it.
struct MountPointData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    wchar_t buffer[1024];
};

// Under Wine, which cannot make a junction yet, the nearest thing: a
// symbolic link of the system underneath, which Wine shows as a reparse
// point, planted by the system's own ln.
bool plantUnderWine(const fs::path& link, const fs::path& target) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (!unixName) return false;
    char* unixLink = unixName(fs::absolute(link).c_str());
    char* unixTarget = unixName(fs::absolute(target).c_str());
    const bool named = unixLink && unixTarget;
    const std::string linkText = named ? unixLink : "", targetText = named ? unixTarget : "";
    HeapFree(GetProcessHeap(), 0, unixLink);
    HeapFree(GetProcessHeap(), 0, unixTarget);
    if (!named || testing::runCommand({"Z:\\bin\\ln", "-s", targetText, linkText}) != 0) return false;
    // Wine starts the system's program beside itself and may answer before
    // it is done: the link is there within moments.
    for (int wait = 0; wait < 500; ++wait) {
        if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
        Sleep(10);
    }
    return false;
}

// Makes `link` (a new, empty folder) a junction to `target`, as mklink /J does.
bool makeJunction(const fs::path& link, const fs::path& target) {
    if (plantUnderWine(link, target)) return true;
    fs::create_directory(link);
    HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    MountPointData data{};
    data.tag = IO_REPARSE_TAG_MOUNT_POINT;
    const std::size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const std::size_t printBytes = print.size() * sizeof(wchar_t);
    data.substituteOffset = 0;
    data.substituteLength = static_cast<WORD>(substituteBytes);
    data.printOffset = static_cast<WORD>(substituteBytes + sizeof(wchar_t));
    data.printLength = static_cast<WORD>(printBytes);
    std::copy(substitute.begin(), substitute.end(), data.buffer);
    std::copy(print.begin(), print.end(), data.buffer + substitute.size() + 1);
    data.dataLength = static_cast<WORD>(8 + substituteBytes + printBytes + 2 * sizeof(wchar_t));
    DWORD returned = 0;
    const BOOL made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr, 0,
                                      &returned, nullptr);
    CloseHandle(folder);
    return made != 0;
}

struct WindowsFilesTest : ::testing::Test {
    testing::ScratchDrive scratchDrive{testing::ScratchDrive::Start::empty};
    fs::path drive = scratchDrive.path();
    fs::path outside = scratchDrive.beside("outside");
    Clock clock;
    std::unique_ptr<Files> files;

    void SetUp() override {
        fs::create_directories(drive / "KORVALIX");
        fs::create_directories(outside);
        put(outside / "secret.txt", "secret\r\n");
        put(drive / "KORVALIX" / "speed.cfg", "5000\r\n");
        files = std::make_unique<Files>(drive, clock);
    }
    static void put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    static std::string get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string failureOf(const std::function<void()>& work) {
        try {
            work();
        } catch (const Failure& failure) {
            files->abandon();
            return failure.what();
        }
        files->abandon();
        return "none";
    }
};

// A junction planted inside the drive leads nowhere: walked through, read,
// written, listed as a folder or deleted through, it is "Path not found",
// and the folder outside stays as it was.
TEST_F(WindowsFilesTest, AJunctionPlantedInsideTheDriveIsRefused) {
    ASSERT_TRUE(makeJunction(drive / "LINKED", outside)) << "no junction: " << GetLastError();
    ASSERT_EQ(get(drive / "LINKED" / "secret.txt"), "secret\r\n") << "the junction does not lead outside";
    EXPECT_EQ(failureOf([&] { files->open("C:\\LINKED\\SECRET.TXT", OpenMode::input); }), Failure::pathNotFound);
    EXPECT_EQ(failureOf([&] { files->open("C:\\LINKED\\NEW.TXT", OpenMode::output); }), Failure::pathNotFound);
    EXPECT_EQ(failureOf([&] { files->chdir("C:\\LINKED"); }), Failure::pathNotFound);
    EXPECT_EQ(failureOf([&] { files->kill("C:\\LINKED\\SECRET.TXT"); }), Failure::pathNotFound);
    EXPECT_EQ(failureOf([&] { files->resolve("C:\\LINKED"); }), Failure::pathNotFound);
    EXPECT_EQ(get(outside / "secret.txt"), "secret\r\n");
    EXPECT_FALSE(fs::exists(outside / "NEW.TXT"));

    // The host folders the player's drive is laid out with refuse it too.
    const HostFolder root = HostFolder::open(drive);
    EXPECT_FALSE(root.enter("LINKED").valid());
    EXPECT_EQ(root.look("LINKED").kind, HostFolder::Kind::link);
}

// Windows' own names for devices and streams are no file of the drive.
TEST_F(WindowsFilesTest, DeviceNamesAndStreamsAreNoFiles) {
    for (const char* device : {"C:\\NUL", "C:\\KORVALIX\\CON", "C:\\KORVALIX\\aux.txt", "C:\\COM1", "C:\\LPT9.DAT"}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(failureOf([&] { files->open(device, OpenMode::input); }), "Path/File access error");
        EXPECT_EQ(failureOf([&] { files->open(device, OpenMode::output); }), "Path/File access error");
    }
    EXPECT_EQ(failureOf([&] { files->open("C:\\KORVALIX\\SPEED.CFG:hidden", OpenMode::output); }), Failure::pathNotFound);
    EXPECT_EQ(failureOf([&] { files->open("C:\\KORVALIX\\SPEED.CFG::$DATA", OpenMode::input); }), Failure::pathNotFound);
    // A trailing dot would be another spelling of SPEED.CFG.
    EXPECT_EQ(failureOf([&] { files->open("C:\\KORVALIX\\SPEED.CFG.", OpenMode::output); }), Failure::pathNotFound);
    EXPECT_EQ(get(drive / "KORVALIX" / "speed.cfg"), "5000\r\n");
}

// Binary always: CR LF and Ctrl-Z come back as written, whatever follows.
TEST_F(WindowsFilesTest, FilesAreReadAndWrittenAsBytes) {
    files->open("C:\\KORVALIX\\SCORES.1", OpenMode::output);
    files->write("10");
    files->writeLineEnd();
    files->write(std::string("A\x1a" "B", 3));
    files->writeLineEnd();
    files->close();
    EXPECT_EQ(get(drive / "KORVALIX" / "SCORES.1"), std::string("10\r\nA\x1a" "B\r\n", 9));
    files->open("C:\\KORVALIX\\SCORES.1", OpenMode::binary);
    EXPECT_EQ(files->remainingBytes().size(), 9u);
    files->close();
}

// The file the game has open for reading never holds up the replacing of
// another; and a program that holds the file being replaced for a moment
// (another game reading it, a virus scanner) only delays it.
TEST_F(WindowsFilesTest, ReadingNeverBlocksAReplace) {
    put(drive / "KORVALIX" / "scores.1", " 100\r\nAino\r\n");
    files->open("C:\\KORVALIX\\SCORES.1", OpenMode::input);
    EXPECT_EQ(files->readNumberField(), 100);
    Files writer(drive, clock);
    writer.open("C:\\KORVALIX\\SPEED.CFG", OpenMode::output);
    writer.writeNumber(4000);
    writer.writeLineEnd();
    EXPECT_NO_THROW(writer.close());
    files->close();
    EXPECT_EQ(get(drive / "KORVALIX" / "speed.cfg"), " 4000 \r\n");

    HANDLE reader = CreateFileW((drive / "KORVALIX" / "speed.cfg").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread letGo([reader] {
        Sleep(200);
        CloseHandle(reader);
    });
    writer.open("C:\\KORVALIX\\SPEED.CFG", OpenMode::output);
    writer.writeNumber(3000);
    writer.writeLineEnd();
    EXPECT_NO_THROW(writer.close());
    letGo.join();
    EXPECT_EQ(get(drive / "KORVALIX" / "speed.cfg"), " 3000 \r\n");
}

// A temporary left by a game that was killed is removed at the next write;
// one another game is writing (locked) stays.
TEST_F(WindowsFilesTest, OnlyAbandonedTemporariesAreRemoved) {
    const HostFolder folder = HostFolder::open(drive / "KORVALIX");
    const std::string leftover = temporaryPrefix("speed.cfg") + "-killed";
    put(drive / "KORVALIX" / leftover, "half");
    ReplacingFile other(folder, "speed.cfg");
    ASSERT_EQ(other.error(), 0);
    removeStaleTemporaries(folder, "speed.cfg");
    EXPECT_FALSE(fs::exists(drive / "KORVALIX" / leftover));
    EXPECT_TRUE(fs::exists(drive / "KORVALIX" / other.temporaryName()));
}

}  // namespace
}  // namespace korvalix
