#pragma once

// The rows of the application-oriented sections: installed apps with their
// remains in the Library, leftovers of apps that are gone, apps found in the
// Trash, available updates and launchd jobs. The scanner service fills them;
// the screens change only the fields marked mutable.
//
// Every member has an initializer, so callers may build the records with
// designated initializers and leave out what they do not know yet.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/storage_finding.h"
#include "platform/date.h"
#include "platform/uuid.h"

namespace tidvane {

// What kind of remains a related file is. The text value is the one shown.
enum class LeftoverKind { app, caches, cookies, data, logs, preferences, savedState, startup };

std::string_view rawValue(LeftoverKind kind);
std::optional<LeftoverKind> leftoverKindFromRawValue(std::string_view text);
std::span<const LeftoverKind> allLeftoverKinds();
// What removing remains of this kind takes away, as a review says it.
std::string_view removalConsequence(LeftoverKind kind);

// Why removing a related file needs care.
enum class LeftoverCaution {
    shared,      // used by other apps too
    systemWide,  // affects every user of the machine
    // Another Flatpak installation that may hold the same app cannot be read now.
    installationUnreachable,
};

std::string_view rawValue(LeftoverCaution caution);
std::optional<LeftoverCaution> leftoverCautionFromRawValue(std::string_view text);

enum class UpdateSource { sparkle, appStore, homebrew, flatpak };

std::string_view rawValue(UpdateSource source);
std::optional<UpdateSource> updateSourceFromRawValue(std::string_view text);

// Where a startup item lives: the user's own autostart entries and systemd
// units, the machine's autostart entries, the machine's system services. The
// text value is the long title.
enum class StartupAgentScope { userAgent, globalAgent, systemDaemon };

std::string_view rawValue(StartupAgentScope scope);
std::string_view shortBadge(StartupAgentScope scope);
std::optional<StartupAgentScope> startupAgentScopeFromRawValue(std::string_view text);
std::span<const StartupAgentScope> allStartupAgentScopes();

// What a startup item does when the session or the machine starts, as its
// files and systemd say now. The text value is the one its row shows.
enum class StartupState {
    starts,   // enabled, or started by an enabled timer, path or socket
    paused,   // could start, and is switched off
    masked,   // systemd is told never to start it: its file is a link to /dev/null, or empty
    invalid,  // never starts as written: a name systemd rejects, an entry without Type=Application or Exec
    unknown,  // its file could not be read whole
};

std::string_view rawValue(StartupState state);

// Why an app may not be uninstalled here.
enum class UninstallBlocker { appleApp, runningApp, selfApp };

std::string_view badgeText(UninstallBlocker blocker);
std::string message(UninstallBlocker blocker, std::string_view appName);

// A file or folder that belongs to an app.
struct AppRelatedFile {
    platform::Uuid id{};
    std::string url{};
    std::string locationType{};  // label of the Library location it was found in
    LeftoverKind kind = LeftoverKind::data;
    std::optional<LeftoverCaution> caution{};
    std::int64_t sizeBytes = 0;
    bool sizeIsComplete = false;            // mutable
    std::vector<std::string> sizeIssues{};  // mutable
    bool isSelected = false;                // mutable
    // Why a review would not tick it, as judged when it was found; nothing
    // when it would (a leftover that cannot be ticked says this).
    std::optional<std::string> reviewHoldback{};

    bool operator==(const AppRelatedFile&) const = default;
};

struct InstalledApp {
    platform::Uuid id{};
    std::string bundleURL{};
    std::string name{};
    std::string bundleIdentifier{};
    std::string version{};
    std::optional<std::string> buildVersion{};
    std::optional<std::string> feedURL{};
    bool hasAppStoreReceipt = false;
    std::int64_t appSizeBytes = 0;
    bool sizeIsComplete = false;            // mutable
    std::vector<std::string> sizeIssues{};  // mutable
    std::optional<platform::Date> lastUsedDate{};
    std::vector<AppRelatedFile> relatedFiles{};  // mutable
    bool isSelected = false;                     // mutable

    // The bundle plus every related file, selected or not.
    std::int64_t totalSizeBytes() const;
    std::int64_t leftoversSizeBytes() const;

    // The total as text, saying when it is only a lower bound ("Ao menos ...")
    // or when nothing could be measured ("Não verificado").
    std::string measuredSizeDescription() const;
    std::string measuredRelatedSizeDescription() const;

    // `runningBundleIDs` holds the lower-cased bundle identifiers of the running apps.
    std::optional<UninstallBlocker> uninstallBlocker(const std::set<std::string>& runningBundleIDs) const;

    bool operator==(const InstalledApp&) const = default;
};

// The remains of an app that is no longer installed.
struct OrphanedLeftoverGroup {
    platform::Uuid id{};
    std::string inferredAppName{};
    std::string identifierHint{};         // what the remains were grouped by
    std::vector<AppRelatedFile> files{};  // mutable
    bool isSelected = false;              // mutable

    std::int64_t totalSizeBytes() const;
    std::string measuredSizeDescription() const;

    bool operator==(const OrphanedLeftoverGroup&) const = default;
};

// An app bundle found in the Trash whose Library files remain.
struct TrashedAppAlert {
    platform::Uuid id{};
    std::string trashedAppURL{};
    std::string appName{};
    std::string bundleIdentifier{};
    std::vector<AppRelatedFile> leftoverFiles{};

    std::int64_t totalLeftoversBytes() const;

    bool operator==(const TrashedAppAlert&) const = default;
};

struct UpdatableApp {
    platform::Uuid id{};
    std::string name{};
    std::string bundleIdentifier{};
    std::optional<std::string> bundleURL{};
    std::string currentVersion{};
    std::string latestVersion{};
    UpdateSource source = UpdateSource::sparkle;
    std::string releaseNotes{};  // may be empty
    std::optional<std::string> downloadOrStoreURL{};
    std::optional<std::string> caskToken{};  // for Homebrew updates
    bool isSkipped = false;                  // mutable

    bool operator==(const UpdatableApp&) const = default;
};

// Something that starts with the user's session or the machine: an autostart
// entry (its desktop file is `plistURL`) or a systemd unit, a service or the
// timer, path or socket that starts one (its unit file; an instance's is its
// template's, shared with the other instances). `scope` is whose file it is:
// the user's own (userAgent), the machine's for the user's session
// (globalAgent: an entry, or a unit the distribution or the administrator
// installed), or a service of the machine (systemDaemon).
// `state` says whether it starts: an entry the desktop starts at login, a unit
// that is enabled or that an enabled timer, path or socket starts.
struct StartupAgentItem {
    platform::Uuid id{};
    std::string plistURL{};
    std::string label{};
    std::string programPath{};
    StartupAgentScope scope = StartupAgentScope::userAgent;
    bool runAtLoad = false;
    bool keepAlive = false;
    std::int64_t sizeBytes = 0;
    StartupState state = StartupState::paused;  // mutable
    // The property list as it was listed (lstat); removing it checks that the
    // file there is still this one. Nothing when it could not be read.
    std::optional<FileIdentity> identity{};
    // The systemd unit ("name.service", "name@instance.timer"); nothing for an autostart entry.
    std::optional<std::string> unitName{};
    // An autostart entry or a unit whose program is found nowhere
    // (platform::isProgramGone): what a removed app left, which starts nothing.
    bool programMissing = false;
    // The user's enabled timers, paths and sockets that start this service,
    // sorted: it starts through them, and its file stays while they are enabled.
    std::vector<std::string> triggeredBy{};
    // Why its file is not moved to the Trash here, as the user reads it;
    // nothing when it may be.
    std::optional<std::string> moveRefusal{};

    bool isLoadedInLaunchd() const { return state == StartupState::starts; }

    // The label's second dot-separated piece with its first letter upper-cased
    // (com.example.agent gives "Example"), or the label itself when it has
    // fewer than two pieces. A unit's type (".service", ".timer") names no
    // maker and is left out first.
    std::string inferredVendorName() const;

    // Whether this app pauses and activates it: every autostart entry (one of
    // the machine's through the user's copy of it) and the user's own units;
    // the machine's units and services are only listed. Only what starts or
    // is paused: a masked, invalid or unread item has nothing to switch, and a
    // service its timer, path or socket starts is paused through that one.
    bool canBeToggled() const {
        return (state == StartupState::starts || state == StartupState::paused) && triggeredBy.empty() &&
               (!unitName || scope == StartupAgentScope::userAgent);
    }

    bool operator==(const StartupAgentItem&) const = default;
};

}  // namespace tidvane
