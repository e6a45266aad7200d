#pragma once
// The Windows program is a window program, so a double click opens no
// console. Started from a command prompt it writes to that prompt's
// console all the same, and started with its output redirected (a pipe, a
// file, Wine from a terminal) it writes there. Its command line is read in
// UTF-16 and handed to the game as UTF-8.
#ifdef _WIN32
#include <string>
#include <vector>

namespace korvalix {

// Standard output and error go to the parent's console when they go
// nowhere, and are binary: a line ends in LF alone, as on Linux.
void attachParentConsole();

// The arguments, argv[0] first, in UTF-8.
std::vector<std::string> commandLineArguments();

}  // namespace korvalix
#endif
