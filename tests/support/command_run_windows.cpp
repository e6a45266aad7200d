// A program of the build started on Windows: CreateProcessW with the
// arguments quoted as CommandLineToArgvW reads them back, its standard
// streams from and to files (NUL otherwise), and the environment this
// process has with the command's names replaced or added.
#include "support/command_run.hpp"

#include <windows.h>

#include <cstdlib>
#include <cwchar>

#include "platform/wide_text.hpp"

namespace korvalix::testing {

namespace fs = std::filesystem;

namespace {

// One argument as the C runtime splits a command line: in quotes, with the
// backslashes before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring text = L"\"";
    for (std::size_t i = 0;; ++i) {
        std::size_t backslashes = 0;
        while (i < argument.size() && argument[i] == L'\\') ++i, ++backslashes;
        if (i == argument.size()) {
            text.append(backslashes * 2, L'\\');
            break;
        }
        if (argument[i] == L'"') {
            text.append(backslashes * 2 + 1, L'\\');
        } else {
            text.append(backslashes, L'\\');
        }
        text += argument[i];
    }
    return text + L"\"";
}

HANDLE inherited(const std::optional<fs::path>& file, bool output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const std::wstring path = file ? file->wstring() : L"NUL";
    return CreateFileW(path.c_str(), output ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       output ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int runCommand(const std::vector<std::string>& arguments, const CommandFiles& command) {
    if (arguments.empty()) return -1;
    std::wstring line;
    for (const std::string& argument : arguments) {
        const std::optional<std::wstring> wide = wideOf(argument);
        if (!wide) return -1;
        line += (line.empty() ? L"" : L" ") + quoted(*wide);
    }
    // This process's environment with the command's names replaced or added.
    std::vector<std::wstring> environment;
    for (const std::string& added : command.environment)
        if (const std::optional<std::wstring> wide = wideOf(added)) environment.push_back(*wide);
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; entry && *entry; entry += std::wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const std::size_t equals = text.find(L'=', 1);
        const std::wstring_view name = text.substr(0, equals);
        bool replaced = false;
        for (const std::wstring& added : environment)
            if (_wcsnicmp(added.c_str(), name.data(), name.size()) == 0 && added.size() > name.size() &&
                added[name.size()] == L'=')
                replaced = true;
        if (!replaced) environment.emplace_back(text);
    }
    FreeEnvironmentStringsW(block);
    std::wstring environmentBlock;
    for (const std::wstring& entry : environment) environmentBlock += entry + L'\0';
    environmentBlock += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inherited(command.input, false);
    startup.hStdOutput = inherited(command.output, true);
    startup.hStdError = inherited(command.errors, true);
    PROCESS_INFORMATION process{};
    const std::optional<std::wstring> program = wideOf(arguments[0]);
    const BOOL started =
        CreateProcessW(fs::path(*program).has_parent_path() ? program->c_str() : nullptr, line.data(), nullptr, nullptr,
                       TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environmentBlock.data(), nullptr, &startup,
                       &process);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (!started) return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

fs::path korvalixBinary() { return KORVALIX_BINARY; }

std::optional<fs::path> onPath(const std::string& program) {
    const std::optional<std::string> path = environmentText("PATH");
    if (!path) return std::nullopt;
    std::size_t begin = 0;
    while (begin <= path->size()) {
        std::size_t end = path->find(';', begin);
        if (end == std::string::npos) end = path->size();
        if (end > begin) {
            const fs::path folder = hostPath(path->substr(begin, end - begin));
            for (const char* suffix : {"", ".exe"}) {
                const fs::path candidate = folder / hostPath(program + suffix);
                std::error_code error;
                if (fs::is_regular_file(candidate, error)) return candidate;
            }
        }
        begin = end + 1;
    }
    return std::nullopt;
}

}  // namespace korvalix::testing
