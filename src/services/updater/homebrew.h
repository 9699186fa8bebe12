#pragma once

// Homebrew as both the update check and the update installation reach it.

#include <optional>
#include <string>

#include "platform/system_tools.h"

namespace tidvane {

// The first of the places Homebrew installs itself that holds an executable
// regular file; brew is always run by this absolute path.
std::optional<std::string> homebrewExecutable(const platform::SystemTools& tools = platform::SystemTools::current());

}  // namespace tidvane
