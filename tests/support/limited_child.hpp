#pragma once
// Runs a piece of a test in a child process with a small address space, so a
// fault that would take gigabytes shows as a failed test instead of an
// exhausted machine, and one that hangs is ended by an alarm.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

namespace korvalix::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool addressSpaceCanBeLimited = false;  // the sanitizer reserves terabytes of shadow
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool addressSpaceCanBeLimited = false;
#else
inline constexpr bool addressSpaceCanBeLimited = true;
#endif
#else
inline constexpr bool addressSpaceCanBeLimited = true;
#endif

// What `work` returned in the child, or "killed by signal N" / "exit N".
inline std::string inLimitedChild(const std::function<std::string()>& work, rlim_t addressSpace = 256u << 20,
                                  unsigned hangSeconds = 60) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (addressSpaceCanBeLimited) {
            rlimit limit{addressSpace, addressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::alarm(hangSeconds);
        std::string result;
        try {
            result = work();
        } catch (const std::exception& error) {
            result = std::string("exception: ") + error.what();
        }
        const ssize_t ignored = ::write(pipeEnds[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return "exit " + std::to_string(WEXITSTATUS(status));
    return result;
}

}  // namespace korvalix::testing
