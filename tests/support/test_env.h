#pragma once
// Setting an environment variable in a test, on Linux and on Windows alike.
#include <cstdlib>

namespace kelvora::testing {

inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

}  // namespace kelvora::testing
