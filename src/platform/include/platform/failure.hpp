#pragma once
// Services never return error codes. A failure unwinds whatever runs, at any
// depth, to the top of the program, where the handler in force takes it.
#include <stdexcept>
#include <string>

namespace korvalix {

class Failure : public std::runtime_error {
public:
    static constexpr const char* fileNotFound = "File not found";
    static constexpr const char* inputPastEnd = "Input past end of file";
    static constexpr const char* illegalFunctionCall = "Illegal function call";
    static constexpr const char* overflow = "Overflow";
    static constexpr const char* pathNotFound = "Path not found";

    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// The program ends: Quit, a refused picture, the install dialog's check, the
// end of a script, the window closed. Thrown to unwind to main, which writes
// the requested dumps and exits with `status`. Not a Failure: no handler sees it.
struct ProgramEnd {
    int status = 0;
};

}  // namespace korvalix
