#pragma once

// What starts with the user's session and with the machine, read from the
// desktop's autostart entries and systemd's unit files, and the two ways the
// user changes that here: switching an autostart entry off or on through the
// user's own copy of it, and `systemctl --user disable|enable` for one of the
// user's own units. The machine's files are never written: a global
// autostart entry is switched through the user's copy, which the desktop
// reads in its place, and the machine's units and services are only listed.
//
// Every call blocks its thread for the reads and, where it says so, for one
// systemctl run (at most systemctlSeconds); none throws. Safe on any thread.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/application_items.h"
#include "platform/scan_control.h"
#include "platform/desktop/startup_folders.h"

namespace tidvane::StartupItems {

inline constexpr double systemctlSeconds = 15;
// Why the machine's entries and units are not moved to the Trash here, and
// how they go instead.
inline constexpr std::string_view manualReviewText =
    "Entradas globais e serviços do sistema ou da distribuição não vão para a Lixeira por aqui: pause uma "
    "entrada "
    "global com o botão Pausar; um serviço sai com o pacote que o instalou.";
// Why a system service is not paused or activated here, and how it is.
inline constexpr std::string_view systemServiceText =
    "Serviços do sistema só mudam com privilégios de administrador: use sudo systemctl disable ou enable no "
    "terminal.";
// Why a unit of the distribution or the administrator is not paused or
// activated here, and how it is.
inline constexpr std::string_view machineUnitText =
    "Serviços da distribuição não são alterados por aqui: no terminal, systemctl --user disable (ou mask) "
    "impede "
    "que iniciem com a sessão.";

// Every startup item of `folders`, those that start first, each group by
// label (case ignored; stable, so equal labels keep the order they were read
// in):
// - the user's autostart entries (userAgent), each in effect unless a machine
//   entry of the same name lies under it (then that one is listed, below);
// - the user's services, timers, paths and sockets that are enabled, by a
//   link in one of the user's "*.wants" folders or as `systemctl --user
//   list-unit-files --state=enabled` says, the services an enabled timer, path
//   or socket starts, and the unit files of the user's own folders that could
//   be enabled: userAgent when the file lies in one of the user's folders,
//   globalAgent when it is the machine's;
// - the machine's autostart entries (globalAgent), with what the user's copy
//   of the same name says when there is one;
// - the system services and timers enabled by the links of systemUnits
//   (systemDaemon).
// Each item is read by the one rule of its kind (readAgain reads it the same
// way later): whether it starts, is paused, masked, invalid or unknown, the
// triggers that start a service, whether its program is found, and whether
// its file may be moved to the Trash and why not. A timer, path or socket
// shows what its service runs; the specifiers of a unit's command are
// expanded as its own service manager would (the machine's services with the
// machine's values, never this user's).
// Runs `systemctl --user list-unit-files` once; without it only the links
// count. Files that cannot be read are listed with what is known.
std::vector<StartupAgentItem> list(const platform::StartupFolders& folders,
                                   const ScanControl* control = nullptr);

// The user's units that are enabled now: by a link in the user's "*.wants"
// folders, or as `systemctl --user list-unit-files` says (run once here);
// never because a file exists. Read once where one change asks more than
// once (readAgain, then otherUnitUsingFile).
struct EnabledUnits {
    std::set<std::string> names{};
};
EnabledUnits enabledUserUnits(const platform::StartupFolders& folders, const ScanControl* control = nullptr);

// `item` read again now by the same rule that listed it, with a fresh id: a
// unit by its name (a user's unit with enabledUserUnits), an entry by its
// file name. Nothing when a unit's file is found nowhere now.
std::optional<StartupAgentItem> readAgain(const StartupAgentItem& item,
                                          const platform::StartupFolders& folders,
                                          const ScanControl* control = nullptr);
// The same with the user's enabled units already read.
std::optional<StartupAgentItem> readAgain(const StartupAgentItem& item,
                                          const platform::StartupFolders& folders,
                                          const EnabledUnits& enabled);

// Why `item` is never paused or activated here, naming the way it is done
// instead (systemServiceText, machineUnitText, its trigger, what makes it
// masked, invalid or unknown); nothing when it can be
// (StartupAgentItem::canBeToggled).
std::optional<std::string> toggleRefusal(const StartupAgentItem& item);

// Makes `item` start (`starts`) or not: an autostart entry through the user's
// copy (Hidden=true written in, or taken out again; a copy of a machine's
// entry that would then say just what the machine's entry says, or that
// would start nothing for want of Type=Application or Exec, is removed), a
// user unit through `systemctl --user enable|disable -- <unit>`, whose exit
// status is checked. The reason, in Portuguese, when it could not be done;
// what toggleRefusal refuses is refused without running anything. What the
// files say afterwards is for readAgain to read.
std::optional<std::string> setStarts(const StartupAgentItem& item, bool starts,
                                     const platform::StartupFolders& folders,
                                     const ScanControl* control = nullptr);

// Another unit than `item`'s that uses `item`'s file: a link in userUnits or
// its "*.wants" folders to the same file under another name (another
// instance of a template, an alias), read now, or another unit of `enabled`
// whose file it is. Its name; nothing when none does, or for an autostart
// entry. Disabling `item`'s unit changes `enabled` only by that unit, which
// is never the other one, so the set read before the disabling still holds.
std::optional<std::string> otherUnitUsingFile(const StartupAgentItem& item,
                                              const platform::StartupFolders& folders,
                                              const EnabledUnits& enabled);

}  // namespace tidvane::StartupItems
