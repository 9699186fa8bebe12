#pragma once

// What starts with the user's session and with the machine, read from the
// desktop's autostart entries and systemd's unit files, and the two ways the
// user changes that here: switching an autostart entry off or on through the
// user's own copy of it, and `systemctl --user disable|enable` for a user
// unit. The machine's files are never written: a global autostart entry is
// switched through the user's copy, which the desktop reads in its place,
// and a system service is only listed.
//
// Every call blocks its thread for the reads and, where it says so, for one
// systemctl run (at most systemctlSeconds); none throws. Safe on any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/application_items.h"
#include "platform/scan_control.h"
#include "platform/startup_folders.h"

namespace tidvane::StartupItems {

inline constexpr double systemctlSeconds = 15;
// Why the machine's entries and services are not changed or removed here.
inline constexpr std::string_view manualReviewText =
    "Agentes globais e serviços do sistema (em /etc) devem ser revisados manualmente no gerenciador de arquivos.";

// Every startup item of `folders`, those that start first, each group by
// label (case ignored; stable, so equal labels keep the order they were read
// in):
// - the user's autostart entries (userAgent), each in effect unless a machine
//   entry of the same name lies under it (then that one is listed, below);
// - the user's units that are enabled, by a link in one of the user's
//   "*.wants" folders or as `systemctl --user list-unit-files` says, and the
//   unit files of the user's own folder that could be enabled (userAgent);
// - the machine's autostart entries (globalAgent), with what the user's copy
//   of the same name says when there is one;
// - the system services enabled by the links of systemUnits (systemDaemon).
// Runs `systemctl --user list-unit-files` once; without it only the links
// count. Files that cannot be read are listed with what is known.
std::vector<StartupAgentItem> list(const platform::StartupFolders& folders, const ScanControl* control = nullptr);

// Whether `item` starts, read again from its files (an autostart entry) or
// from `systemctl --user is-enabled` (a unit; false when it cannot tell).
bool startsNow(const StartupAgentItem& item, const platform::StartupFolders& folders,
               const ScanControl* control = nullptr);

// Makes `item` start (`starts`) or not: an autostart entry through the user's
// copy (Hidden=true written in, or taken out again; a copy that then says
// just what the machine's entry says is removed), a user unit through
// `systemctl --user enable|disable`, whose exit status is checked. The
// reason, in Portuguese, when it could not be done; a system service is
// refused. What the files say afterwards is for startsNow to read.
std::optional<std::string> setStarts(const StartupAgentItem& item, bool starts,
                                     const platform::StartupFolders& folders, const ScanControl* control = nullptr);

// Whether `item`'s file is the user's own to move to the Trash: an autostart
// entry of userAutostart that hides no machine entry, or a unit file lying
// directly in userUnits.
bool isUsersOwnFile(const StartupAgentItem& item, const platform::StartupFolders& folders);

}  // namespace tidvane::StartupItems
