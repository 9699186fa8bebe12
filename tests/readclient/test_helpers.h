#pragma once

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_dir.h"

namespace tidvane {

// Bodies of fake read workers (/bin/sh scripts).
namespace scripts {
inline constexpr const char* neverEnds = "exec sleep 3600";
// Only SIGKILL ends it; its short sleeps end soon after it.
inline constexpr const char* ignoresTerm = "trap '' TERM\nwhile :; do sleep 0.05; done";
}  // namespace scripts

// Writes an executable /bin/sh script with `body` and returns its path.
inline std::string writeScript(const test::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir.writeFile(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tidvane
