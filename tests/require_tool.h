// Outside tools the tests compare against. Under ./test.sh a missing tool is a
// failure that names the Debian package to install; only
// TESSARO_ALLOW_MISSING_TOOLS=1 turns it into a skip (a machine without them).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace tooltest {

inline bool MissingToolsAllowed() {
    const char* V = std::getenv("TESSARO_ALLOW_MISSING_TOOLS");
    return V && *V && std::strcmp(V, "0") != 0;
}

// The path of the first executable of that name on PATH (a shell's
// /usr/bin:/bin where PATH is not set); empty when there is none.
inline std::string ProgramPath(const std::string& Name) {
    const char* Path = std::getenv("PATH");
    const std::string Dirs = Path ? Path : "/usr/bin:/bin";
    for (size_t S = 0; S <= Dirs.size();) {
        size_t E = Dirs.find(':', S);
        if (E == std::string::npos) E = Dirs.size();
        const std::string Candidate = Dirs.substr(S, E - S) + "/" + Name;
        if (E > S && access(Candidate.c_str(), X_OK) == 0) return Candidate;
        S = E + 1;
    }
    return "";
}

// True when an executable of that name is on PATH.
inline bool OnPath(const std::string& Name) { return !ProgramPath(Name).empty(); }

}  // namespace tooltest

// Ends the test (a failure, or a skip when missing tools are allowed) unless
// Present holds. Use in a TEST body or a fixture's SetUp.
#define REQUIRE_TOOL(Present, Tool, Package)                                                      \
    do {                                                                                          \
        if (!(Present)) {                                                                         \
            if (tooltest::MissingToolsAllowed())                                                  \
                GTEST_SKIP() << (Tool) << " is not installed (Debian package " << (Package) << ")"; \
            else                                                                                  \
                FAIL() << (Tool) << " is not installed: install the Debian package " << (Package) \
                       << " (scripts/install-deps.sh lists it)";                                  \
        }                                                                                         \
    } while (0)

// The same for a program looked up on PATH by name.
#define REQUIRE_PROGRAM(Name, Package) REQUIRE_TOOL(tooltest::OnPath(Name), (Name), (Package))
