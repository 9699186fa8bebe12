#pragma once

// Leftovers of Claude Code (~/.claude) and Claude Desktop
// (~/Library/Application Support/Claude): temporary folders, graphics caches
// and logs, versions replaced by newer ones, and the conversations of
// projects that are idle or whose folder is gone.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "analysis/intelligent_storage_scanner.h"

namespace tidvane {

// Hands every Claude row to the gate. One of the developer catalog's steps.
void scanClaudeCode(IntelligentStorageScanner& scanner);

// The folder a Claude Code session ran in: the first `cwd` of the file's
// first 64 KiB of JSON lines that names a folder (absolute, no NUL byte, no
// ".." component). Nothing else of the session is read.
std::optional<std::string> sessionWorkingDirectory(const std::string& sessionFile);

// Whether a project folder is there. `removed` only when its absence is
// certain: the parent answers "no such entry", can be read, and the volume the
// folder lies on is mounted. A folder under a removable-volume parent (such as
// /media or /Volumes) counts as mounted only while a mount root lies between.
enum class FolderPresence { present, removed, unknown };
inline constexpr std::string_view kVolumeParents[] = {"/Volumes", "/media", "/run/media", "/mnt"};
FolderPresence folderPresence(const std::string& folder,
                              std::span<const std::string_view> volumeParents = kVolumeParents);

}  // namespace tidvane
