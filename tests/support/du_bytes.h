#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inspection/inspection_command.h"

namespace tidvane::test {

// Allocated bytes of one path as du counts them (hard links once, links not
// followed); nothing when du fails.
inline std::optional<std::int64_t> duBytes(const std::string& path) {
    const auto result = InspectionCommand::run("/usr/bin/du", {"-s", "-B1", path}, 120);
    if (result.exitCode != 0) return std::nullopt;
    return std::stoll(result.output.substr(0, result.output.find('\t')));
}

}  // namespace tidvane::test
