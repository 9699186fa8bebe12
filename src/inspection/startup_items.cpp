#include "inspection/startup_items.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "inspection/inspection_command.h"
#include "platform/desktop_entry.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/platform_error.h"
#include "platform/system_tools.h"
#include "platform/systemd_units.h"
#include "platform/unicode.h"

namespace tidvane::StartupItems {
namespace {

constexpr std::int64_t unreadableSizeBytes = 512;
// Far above any real entry or unit file; a larger one is not read.
constexpr std::size_t maxFileBytes = 256 * 1024;
constexpr std::string_view entrySuffix = ".desktop";

std::int64_t fileSize(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return unreadableSizeBytes;
    return info.st_size;
}

std::optional<std::string> readText(const std::string& path) {
    platform::FileRead file = platform::readRegularFilePrefix(path, maxFileBytes);
    if (!file || file.truncated) return std::nullopt;
    return std::move(file.content);
}

// The names in `folder` that end in one of `suffixes`, hidden ones left out, sorted.
std::vector<std::string> namesEndingIn(const std::string& folder, std::span<const std::string_view> suffixes) {
    auto names = platform::directoryNames(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [&](const std::string& name) {
        return name.starts_with('.') || std::none_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
                   return name.size() > suffix.size() && name.ends_with(suffix);
               });
    });
    std::sort(names.begin(), names.end());
    return names;
}
std::vector<std::string> namesEndingIn(const std::string& folder, std::string_view suffix) {
    return namesEndingIn(folder, std::span<const std::string_view>(&suffix, 1));
}

InspectionCommandResult systemctl(std::vector<std::string> arguments, const ScanControl* control) {
    arguments.insert(arguments.begin(), "--user");
    return InspectionCommand::run(platform::SystemTools::current().systemctl, arguments, systemctlSeconds, control);
}

bool succeeded(const InspectionCommandResult& result) { return result.exitCode == 0 && !result.timedOut; }

// Why a systemctl run failed, as the user reads it.
std::string failureReason(const InspectionCommandResult& result) {
    if (result.timedOut) return "o systemctl não respondeu a tempo";
    std::string_view text = result.error;
    const auto start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos) {
        text.remove_prefix(start);
        text = text.substr(0, text.find('\n'));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '.')) text.remove_suffix(1);
        return std::string(text);
    }
    return "o systemctl terminou com o código " + std::to_string(result.exitCode);
}

// The user's copy of an autostart entry: the file of the same name in the
// user's folder, which the desktop reads instead of the machine's.
std::string userCopyOf(const StartupAgentItem& item, const platform::StartupFolders& folders) {
    return platform::appendPath(folders.userAutostart, platform::lastPathComponent(item.plistURL));
}

std::optional<std::string> machineEntryNamed(const std::string& name, const platform::StartupFolders& folders) {
    for (const auto& folder : folders.globalAutostart) {
        std::string path = platform::appendPath(folder, name);
        if (platform::entryExists(path)) return path;
    }
    return std::nullopt;
}

// The file the desktop reads for this entry: the user's copy when there is one.
std::string entryInEffect(const StartupAgentItem& item, const platform::StartupFolders& folders) {
    std::string copy = userCopyOf(item, folders);
    return platform::entryExists(copy) ? copy : item.plistURL;
}

// Where the program of an autostart entry is looked for, as the leftovers look.
struct ProgramLookup {
    std::vector<std::string> folders;
    std::shared_ptr<const std::vector<platform::MountEntry>> mounts;
};

ProgramLookup programLookup(const platform::AutostartSession& session) {
    std::vector<std::string> folders = session.programFolders;
    try {
        folders = platform::programSearchFolders(session.programFolders, platform::homeDirectory());
    } catch (const platform::PlatformError&) {
        // Without a home, only the session's own folders.
    }
    return {std::move(folders), platform::currentMountTable()};
}

StartupAgentItem autostartItem(const std::string& plist, const std::string& inEffect, StartupAgentScope scope,
                               const platform::AutostartSession& session, const ProgramLookup& lookup) {
    const auto text = readText(inEffect);
    const auto keys = platform::DesktopEntryKeys::parse(text.value_or(std::string()));
    const std::string name = platform::desktopFileIdentifier(platform::lastPathComponent(plist)).value_or(plist);
    std::string program = platform::execProgram(keys.value("Exec").value_or(std::string()));
    const bool programMissing = platform::isProgramGone(program, lookup.folders, lookup.mounts.get());
    return StartupAgentItem{
        .id = platform::Uuid(),
        .plistURL = plist,
        .label = keys.localized("Name").value_or(name),
        .programPath = program.empty() ? plist : std::move(program),
        .scope = scope,
        .runAtLoad = true,
        .keepAlive = false,
        .sizeBytes = fileSize(plist),
        // The desktop cannot start an entry it cannot read either.
        .isLoadedInLaunchd = text.has_value() && platform::startsAtLogin(keys, session),
        .identity = FileIdentity::read(plist),
        .programMissing = programMissing,
    };
}

// A unit whose file is `file`, found along `searchPath`; a timer, path or
// socket shows what its service runs.
StartupAgentItem unitItem(const std::string& unit, const std::string& file, StartupAgentScope scope, bool enabled,
                          const std::vector<std::string>& searchPath, const platform::ServiceManagerValues& manager) {
    const auto own = platform::parseServiceUnitFile(readText(file).value_or(std::string()));
    const std::string serviceName = platform::serviceStartedBy(unit, own);
    std::string serviceFile = file;
    platform::ServiceUnitFile service = own;
    if (serviceName != unit) {
        serviceFile = platform::findUnitFile(serviceName, searchPath).value_or(std::string());
        service = platform::parseServiceUnitFile(readText(serviceFile).value_or(std::string()));
    }
    std::string program = service.program.empty()
                              ? file
                              : platform::expandUnitSpecifiers(service.program, serviceName, serviceFile, manager);
    return StartupAgentItem{
        .id = platform::Uuid(),
        .plistURL = file,
        .label = unit,
        .programPath = std::move(program),
        .scope = scope,
        .runAtLoad = true,
        .keepAlive = own.keptRunning(),
        .sizeBytes = fileSize(file),
        .isLoadedInLaunchd = enabled,
        .identity = FileIdentity::read(file),
        .unitName = unit,
    };
}

void addAutostartEntries(const platform::StartupFolders& folders, std::vector<StartupAgentItem>& items) {
    const ProgramLookup lookup = programLookup(folders.session);
    // The first folder that has a name decides, as the desktop reads them.
    std::map<std::string, std::string> machineEntries;
    for (const auto& folder : folders.globalAutostart) {
        for (const auto& name : namesEndingIn(folder, entrySuffix)) {
            machineEntries.emplace(name, platform::appendPath(folder, name));
        }
    }
    for (const auto& name : namesEndingIn(folders.userAutostart, entrySuffix)) {
        if (machineEntries.contains(name)) continue;  // listed with the machine's entry below
        const std::string path = platform::appendPath(folders.userAutostart, name);
        items.push_back(autostartItem(path, path, StartupAgentScope::userAgent, folders.session, lookup));
    }
    for (const auto& [name, path] : machineEntries) {
        const std::string copy = platform::appendPath(folders.userAutostart, name);
        items.push_back(autostartItem(path, platform::entryExists(copy) ? copy : path,
                                      StartupAgentScope::globalAgent, folders.session, lookup));
    }
}

// The user's units that are enabled: by a link in the user's "*.wants"
// folders, or as `systemctl --user list-unit-files` says.
std::set<std::string> enabledUserUnits(const platform::StartupFolders& folders, const ScanControl* control) {
    std::set<std::string> enabled;
    for (auto& unit : platform::unitsWantedIn(folders.userUnits, platform::userStartupUnitSuffixes)) {
        enabled.insert(std::move(unit));
    }
    const auto listing = systemctl(
        {"list-unit-files", "--state=enabled", "--type=service,timer,path,socket", "--no-legend", "--no-pager"},
        control);
    // A listing that failed (no session manager to ask) says nothing more.
    if (succeeded(listing)) {
        for (auto& unit : platform::listedUnitNames(listing.output, platform::userStartupUnitSuffixes)) {
            enabled.insert(std::move(unit));
        }
    }
    return enabled;
}

// The user's own unit files lie in the user's folders; the rest of the
// search path is the distribution's or the administrator's.
bool isUsersUnitFile(const std::string& file, const platform::StartupFolders& folders) {
    const std::string folder = platform::parentPath(file);
    return folder == folders.userUnits || folder == folders.userDataUnits;
}

void addUserUnits(const platform::StartupFolders& folders, const ScanControl* control,
                  std::vector<StartupAgentItem>& items) {
    const std::set<std::string> enabled = enabledUserUnits(folders, control);
    for (const auto& unit : enabled) {
        if (auto file = platform::findUnitFile(unit, folders.userUnitSearchPath)) {
            const auto scope =
                isUsersUnitFile(*file, folders) ? StartupAgentScope::userAgent : StartupAgentScope::globalAgent;
            items.push_back(unitItem(unit, *file, scope, true, folders.userUnitSearchPath, folders.userManager));
        }
    }
    // The user's own units that are not enabled now but could be: so that a
    // unit paused here can be activated here again.
    std::set<std::string> listed = enabled;
    for (const std::string& folder : {folders.userUnits, folders.userDataUnits}) {
        if (folder.empty()) continue;
        for (const auto& name : namesEndingIn(folder, platform::userStartupUnitSuffixes)) {
            if (name.find("@.") != std::string::npos || !listed.insert(name).second) continue;
            const std::string file = platform::appendPath(folder, name);
            const auto text = readText(file);
            if (!text || !platform::parseServiceUnitFile(*text).canBeEnabled) continue;
            items.push_back(unitItem(name, file, StartupAgentScope::userAgent, false, folders.userUnitSearchPath,
                                     folders.userManager));
        }
    }
}

void addSystemServices(const platform::StartupFolders& folders, std::vector<StartupAgentItem>& items) {
    for (const auto& unit : platform::unitsWantedIn(folders.systemUnits, platform::systemStartupUnitSuffixes)) {
        if (auto file = platform::findUnitFile(unit, folders.systemUnitSearchPath)) {
            items.push_back(unitItem(unit, *file, StartupAgentScope::systemDaemon, true, folders.systemUnitSearchPath,
                                     folders.machineManager));
        }
    }
}

// The device and inode of what `path` names, links followed.
std::optional<std::pair<dev_t, ino_t>> fileNamedBy(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

std::optional<std::string> setEntryStarts(const StartupAgentItem& item, bool starts,
                                          const platform::StartupFolders& folders) {
    const std::string copy = userCopyOf(item, folders);
    const auto current = readText(entryInEffect(item, folders));
    if (!current) return "não foi possível ler " + entryInEffect(item, folders);
    std::string next = starts ? platform::withDesktopEntryKey(
                                    platform::withDesktopEntryKey(*current, "Hidden", std::nullopt),
                                    "X-GNOME-Autostart-enabled", std::nullopt)
                              : platform::withDesktopEntryKey(*current, "Hidden", "true");
    // A copy that would say just what the machine's entry says is no longer needed.
    const auto machineEntry = machineEntryNamed(platform::lastPathComponent(item.plistURL), folders);
    const auto machineText = machineEntry ? readText(*machineEntry) : std::nullopt;
    if (machineText &&
        platform::DesktopEntryKeys::parse(next) == platform::DesktopEntryKeys::parse(*machineText)) {
        if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return platform::errnoDescription(errno);
        return std::nullopt;
    }
    try {
        platform::createFolderTree(folders.userAutostart);
    } catch (const platform::PlatformError& error) {
        return error.what();
    }
    // Renamed into place: a link there is replaced, never written through.
    if (const int error = platform::replaceFileAtomically(copy, next, 0644)) return platform::errnoDescription(error);
    return std::nullopt;
}

}  // namespace

std::vector<StartupAgentItem> list(const platform::StartupFolders& folders, const ScanControl* control) {
    std::vector<StartupAgentItem> items;
    addAutostartEntries(folders, items);
    addUserUnits(folders, control, items);
    addSystemServices(folders, items);
    std::stable_sort(items.begin(), items.end(), [](const StartupAgentItem& a, const StartupAgentItem& b) {
        if (a.isLoadedInLaunchd != b.isLoadedInLaunchd) return a.isLoadedInLaunchd;
        return platform::toLower(a.label) < platform::toLower(b.label);
    });
    return items;
}

std::optional<std::string> toggleRefusal(const StartupAgentItem& item) {
    if (item.canBeToggled()) return std::nullopt;
    return std::string(item.scope == StartupAgentScope::systemDaemon ? systemServiceText : machineUnitText);
}

bool startsNow(const StartupAgentItem& item, const platform::StartupFolders& folders, const ScanControl* control) {
    if (item.unitName) {
        if (!item.canBeToggled()) return item.isLoadedInLaunchd;
        // Unit names may begin with "-": after "--" they are never options.
        const auto answer = systemctl({"is-enabled", "--", *item.unitName}, control);
        const std::string_view state = std::string_view(answer.output).substr(0, answer.output.find_first_of(" \t\n"));
        return succeeded(answer) && (state == "enabled" || state == "enabled-runtime");
    }
    const auto text = readText(entryInEffect(item, folders));
    return text && platform::startsAtLogin(platform::DesktopEntryKeys::parse(*text), folders.session);
}

std::optional<std::string> setStarts(const StartupAgentItem& item, bool starts,
                                     const platform::StartupFolders& folders, const ScanControl* control) {
    if (auto refusal = toggleRefusal(item)) return refusal;
    if (!item.unitName) return setEntryStarts(item, starts, folders);
    const auto result = systemctl({starts ? "enable" : "disable", "--", *item.unitName}, control);
    if (!succeeded(result)) return failureReason(result);
    return std::nullopt;
}

bool isUsersOwnFile(const StartupAgentItem& item, const platform::StartupFolders& folders) {
    if (item.scope != StartupAgentScope::userAgent) return false;
    const std::string folder = platform::parentPath(item.plistURL);
    if (item.unitName) return isUsersUnitFile(item.plistURL, folders);
    return folder == folders.userAutostart && !machineEntryNamed(platform::lastPathComponent(item.plistURL), folders);
}

std::optional<std::string> otherUnitUsingFile(const StartupAgentItem& item, const platform::StartupFolders& folders,
                                              const ScanControl* control) {
    if (!item.unitName) return std::nullopt;
    const auto file = fileNamedBy(item.plistURL);
    if (!file) return std::nullopt;
    const auto isOther = [&](const std::string& unit) {
        return unit != *item.unitName && unit != platform::lastPathComponent(item.plistURL);
    };
    // Links first: an enabled instance or an alias of the same file, whatever systemctl says.
    std::vector<std::string> links = platform::enablingEntriesIn(folders.userUnits);
    for (const auto& name : platform::directoryNames(folders.userUnits).value_or(std::vector<std::string>{})) {
        links.push_back(platform::appendPath(folders.userUnits, name));
    }
    for (const auto& link : links) {
        std::string unit = platform::lastPathComponent(link);
        if (isOther(unit) && fileNamedBy(link) == file) return unit;
    }
    for (const auto& unit : enabledUserUnits(folders, control)) {
        if (!isOther(unit)) continue;
        const auto unitFile = platform::findUnitFile(unit, folders.userUnitSearchPath);
        if (unitFile && fileNamedBy(*unitFile) == file) return unit;
    }
    return std::nullopt;
}

}  // namespace tidvane::StartupItems
