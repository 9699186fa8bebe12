#pragma once

// What the app asks of the podman command: pruning the images no container
// uses from the user's storage. The command is run by absolute path from
// SystemTools with an argument vector and nothing of the user's in it; never
// `system prune`, which would take volumes too. Blocks for as long as the
// command runs; keeps no state.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "devtools/device_removal.h"

namespace tidvane::PodmanTool {

inline constexpr double pruneSeconds = 300;

inline constexpr std::string_view failedText = "O Podman não removeu as imagens sem uso: ";
inline constexpr std::string_view nothingFreedText =
    "O Podman terminou sem liberar espaço: não havia imagens sem uso.";

// Whether SystemTools' podman is an executable file.
bool isAvailable();

// Runs `podman image prune -f` between two measurements of the storage by
// `measure` (its allocated bytes then): what was freed is what the storage
// no longer holds, never what the command says. Returns the sentence for the
// user; a failed or timed-out command, or nothing freed, throws
// SafetyViolationError with the sentence for the user.
std::string pruneImages(const std::function<std::int64_t()>& measure,
                        const DeviceRemoval::CommandRunner& run = DeviceRemoval::system);

}  // namespace tidvane::PodmanTool
