#pragma once
// Services never return error codes. A failure unwinds whatever runs, at any
// depth, to the top of the program, where the handler in force takes it.
#include <stdexcept>
#include <string>
#include <utility>

namespace korvalix {

class Failure : public std::runtime_error {
public:
    static constexpr const char* fileNotFound = "File not found";
    static constexpr const char* inputPastEnd = "Input past end of file";
    static constexpr const char* illegalFunctionCall = "Illegal function call";
    static constexpr const char* overflow = "Overflow";
    static constexpr const char* pathNotFound = "Path not found";

    // `where`: the DOS path of the file or folder the failure came from, for
    // the line the player reads on stderr (the screen shows the message alone).
    explicit Failure(const std::string& message, std::string where = {})
        : std::runtime_error(message), where_(std::move(where)) {}

    const std::string& where() const { return where_; }
    // "File not found (C:\KORVALIX\SPEED.CFG)", or the message alone.
    std::string described() const { return where_.empty() ? what() : std::string(what()) + " (" + where_ + ")"; }

private:
    std::string where_;
};

// The program ends: Quit, a refused picture, the install dialog's check, the
// end of a script, the window closed. Thrown to unwind to main, which writes
// the requested dumps and exits with `status`. Not a Failure: no handler sees it.
// An end with status 1 carries the words it left on the screen, which also
// go to stderr.
struct ProgramEnd {
    int status = 0;
    std::string message = {};
};

}  // namespace korvalix
