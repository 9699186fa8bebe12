#pragma once

// What the readers of the model stores and package caches share: a walk that
// says whether it saw everything, and the small checks of their files.

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tidvane::StoreReading {

// Beyond this many entries a walk proves nothing: what lies past it is unknown.
inline constexpr std::size_t kWalkEntryLimit = 500'000;

// Walks `folder` without following links, calling `visit` with each entry's
// path relative to `folder` and its lstat. False when a folder of the tree
// could not be listed or the walk met its limit: the visit is then not whole.
// Blocks on the file system; thread-safe.
bool walk(const std::string& folder,
          const std::function<void(const std::string&, const struct stat&)>& visit);

// A folder, not a link to one.
bool isRealFolder(const std::string& path);

std::string withoutSurroundingSpace(const std::string& text);

}  // namespace tidvane::StoreReading
