#pragma once

// Ollama's model store: <models>/manifests/<registry>/<namespace>/<model>/<tag>
// (JSON naming a config and layers by digest) and <models>/blobs/sha256-<hex>,
// with sha256-<hex>-partial and sha256-<hex>-partial-<n> while a pull writes.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/date.h"

namespace tidvane::OllamaModels {

// $OLLAMA_MODELS, else ~/.ollama/models.
std::string modelsFolder(const std::string& home);
// "sha256-<64 hex>".
bool isBlobName(const std::string& name);
// "sha256-<hex>-partial" or "sha256-<hex>-partial-<n>": a download Ollama left
// or is writing.
bool isPartialName(const std::string& name);

// What the rule reads of a store and of the running system.
struct Store {
    // The blob names ("sha256-<hex>") the manifests name; nothing when a
    // manifest cannot be read or understood.
    std::optional<std::set<std::string>> named;
    // A pull may be under way: a -partial changed within the last hour, by
    // its modification or its change time (a -partial-<n> by its -partial's,
    // when that is there), or the blobs cannot be listed.
    bool pulling = false;
    // An ollama program runs, or the processes cannot be read.
    bool serving = false;
};

// Reads the store at `models` at `now`, and the processes of the system at
// `systemRoot` (its proc/). Blocks on the file system; thread-safe.
Store readStore(const std::string& models, platform::Date now, const std::string& systemRoot = "/");

// Whether `name` is a blob the store's manifests, read whole, do not name:
// one that stays only while a pull may be under way or an Ollama runs.
bool isUnnamedBlob(const Store& store, const std::string& name);

// Why a pull may be under way: a partial download's file was written or had
// its times set within the hour (copied or restored as well), whatever
// modification time it shows.
inline constexpr std::string_view pullingText =
    "Arquivos de download do Ollama (-partial) foram gravados, copiados ou restaurados na última hora; um "
    "ollama pull pode estar em andamento.";

// The rule, asked when a blob is offered and again right before it goes:
// why the blob or partial download `name` of the store stays. A blob stays
// while a manifest names it; since Ollama writes a model's manifest only
// after all its layers are in, no unnamed blob and no partial goes while a
// pull may be under way or an Ollama runs. Nothing: it may go.
std::optional<std::string> keeps(const Store& store, const std::string& name);

// Why `path` (standardized) must stay when it is a blob or partial download
// of an Ollama store (a blobs/ folder beside manifests/); nothing for every
// other path.
std::optional<std::string> blocker(const std::string& path, platform::Date now,
                                   const std::string& systemRoot = "/");

}  // namespace tidvane::OllamaModels
