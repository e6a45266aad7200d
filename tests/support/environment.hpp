#pragma once
// Environment variables set and removed by a test, the same way everywhere
// (POSIX setenv, Windows _putenv_s).
#include <cstdlib>
#include <string>

namespace korvalix::testing {

inline void setVariable(const std::string& name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void removeVariable(const std::string& name) {
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

}  // namespace korvalix::testing
