#pragma once

// What the app asks of the podman command: pruning the images no container
// uses from the user's storage. The command is run by absolute path from
// SystemTools with an argument vector and nothing of the user's in it; never
// `system prune`, which would take volumes too. Blocks for as long as the
// command runs; keeps no state.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/device_removal.h"

namespace tidvane::PodmanTool {

inline constexpr double pruneSeconds = 300;

inline constexpr std::string_view failedText = "O Podman não removeu as imagens sem uso: ";
inline constexpr std::string_view nothingFreedText =
    "O Podman terminou sem liberar espaço: não havia imagens sem uso.";

inline constexpr std::string_view storageMovedText =
    "O armazenamento do Podman mudou de lugar desde a revisão; nada foi removido.";

// Whether SystemTools' podman is an executable file.
bool isAvailable();

// The folder Podman keeps the user's images and containers in, found as
// Podman finds it for an ordinary user (the app's user): in the storage.conf
// that $CONTAINERS_STORAGE_CONF names, its [storage] table's
// `rootless_storage_path` (its `graphroot` is root's store, not the user's);
// else in $XDG_CONFIG_HOME/containers/storage.conf (~/.config when unset),
// its `graphroot`, else its `rootless_storage_path` (configuredGraphRoot);
// each an absolute path or one starting with "~/" or "$HOME/"; else
// $XDG_DATA_HOME/containers/storage (~/.local/share when unset).
// Standardized. Both what is offered and what a prune is measured against
// are this folder.
std::string storagePath(const std::string& home);
// The storage.conf Podman reads for this user: $CONTAINERS_STORAGE_CONF when
// it holds an absolute path, else the user's own.
std::string storageConfPath(const std::string& home);
// The store that storage.conf text sets in its [storage] table, as written:
// its `graphroot`, else its `rootless_storage_path`; no other key, and no
// other table. Nothing when it sets neither.
std::optional<std::string> configuredGraphRoot(std::string_view storageConf);

// What `podman image prune -f` can free, by the store's own listing of its
// images, layers and containers (<driver>-images/images.json,
// <driver>-layers/layers.json, <driver>-containers/containers.json): of each
// dangling image, its folder (<driver>-images/<id>: manifest, configuration,
// signatures); of each layer that only the dangling images hold, its folder
// (overlay/<id>, or vfs/dir/<id>) and its tar-split record
// (<driver>-layers/<id>.tar-split.gz); those that exist. A dangling image has
// no name, no container made from it and no image built on it; a layer any
// other image or container stands on stays. Empty when nothing is dangling;
// nothing when the listing cannot be read. Blocks while the files are read.
std::optional<std::vector<std::string>> prunableParts(const std::string& storage);

// Runs `podman image prune -f` between two measurements of the storage
// (storagePath, which must still be `reviewedStorage`): what was freed is
// what the storage no longer holds, never what the command says. Returns the
// sentence for the user and that figure; a moved store, a failed or
// timed-out command, or nothing freed, throws SafetyViolationError with the
// sentence for the user.
DeviceRemoval::ToolRemoval pruneImages(const std::string& reviewedStorage, const std::string& home,
                                       const DeviceRemoval::StorageMeasure& measure,
                                       const DeviceRemoval::CommandRunner& run = DeviceRemoval::system);

}  // namespace tidvane::PodmanTool
