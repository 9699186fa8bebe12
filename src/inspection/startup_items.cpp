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
#include "platform/desktop/desktop_entry.h"
#include "platform/directory_reader.h"
#include "platform/file_ops.h"
#include "platform/file_url.h"
#include "platform/mounts.h"
#include "platform/paths.h"
#include "platform/platform_error.h"
#include "platform/system_tools.h"
#include "platform/desktop/systemd_units.h"
#include "platform/unicode.h"
#include "readcore/json_line.h"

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
std::vector<std::string> namesEndingIn(const std::string& folder,
                                       std::span<const std::string_view> suffixes) {
    auto names = platform::directoryNames(folder).value_or(std::vector<std::string>{});
    std::erase_if(names, [&](const std::string& name) {
        return name.starts_with('.') ||
               std::none_of(suffixes.begin(), suffixes.end(), [&](std::string_view suffix) {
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
    return InspectionCommand::run(platform::SystemTools::current().systemctl, arguments, systemctlSeconds,
                                  control);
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
        while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '.'))
            text.remove_suffix(1);
        return std::string(text);
    }
    return "o systemctl terminou com o código " + std::to_string(result.exitCode);
}

// The user's copy of an autostart entry: the file of the same name in the
// user's folder, which the desktop reads instead of the machine's.
std::string userCopyOf(const StartupAgentItem& item, const platform::StartupFolders& folders) {
    return platform::appendPath(folders.userAutostart, platform::lastPathComponent(item.plistURL));
}

std::optional<std::string> machineEntryNamed(const std::string& name,
                                             const platform::StartupFolders& folders) {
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

// Where the program of an entry or a unit is looked for, as the leftovers look.
struct ProgramLookup {
    // Of an autostart entry's bare name: the session's.
    std::vector<std::string> entryFolders;
    std::shared_ptr<const std::vector<platform::MountEntry>> mounts;
};

// Where systemd finds a unit's program given by a bare name: its own fixed
// search path, not the session's.
const std::vector<std::string>& unitProgramFolders() {
    static const std::vector<std::string> folders{"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                                  "/usr/bin",        "/sbin",          "/bin"};
    return folders;
}

ProgramLookup programLookup(const platform::AutostartSession& session) {
    std::vector<std::string> folders = session.programFolders;
    try {
        folders = platform::programSearchFolders(session.programFolders, platform::homeDirectory());
    } catch (const platform::PlatformError&) {
        // Without a home, only the session's own folders.
    }
    return {std::move(folders), platform::currentMountTable()};
}

// The whole text of an autostart entry, or nothing when it cannot be read
// whole: too large, unreadable, or not UTF-8 as the format requires.
std::optional<std::string> readEntryText(const std::string& path) {
    auto text = readText(path);
    if (!text || !json_line::isValidUtf8(*text)) return std::nullopt;
    return text;
}

// An entry as it is once switched on: neither deleted nor switched off.
std::string switchedOn(std::string_view text) {
    return platform::withDesktopEntryKey(platform::withDesktopEntryKey(text, "Hidden", std::nullopt),
                                         "X-GNOME-Autostart-enabled", std::nullopt);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// One autostart entry, by its file name, as the session reads it now: the
// machine's entry of that name (globalAgent), through the user's copy when
// there is one, else the user's own (userAgent).
StartupAgentItem autostartItem(const std::string& name, const platform::StartupFolders& folders,
                               const ProgramLookup& lookup) {
    const std::string userFile = platform::appendPath(folders.userAutostart, name);
    const auto machineEntry = machineEntryNamed(name, folders);
    const bool isCopy = machineEntry && platform::entryExists(userFile);
    const std::string plist = machineEntry.value_or(userFile);
    const std::string inEffect = isCopy || !machineEntry ? userFile : *machineEntry;

    const auto text = readEntryText(inEffect);
    const auto machineText = isCopy ? readEntryText(*machineEntry) : std::nullopt;
    const auto keys = platform::DesktopEntryKeys::parse(text.value_or(std::string()));
    const auto machineKeys = platform::DesktopEntryKeys::parse(machineText.value_or(std::string()));
    // A copy that only switches the machine's entry off names it by the machine's words.
    const auto key = [&](std::string_view keyName, bool localized) {
        auto value = localized ? keys.localized(keyName) : keys.value(keyName);
        if (value) return value;
        return localized ? machineKeys.localized(keyName) : machineKeys.value(keyName);
    };
    const std::string fileId = platform::desktopFileIdentifier(name).value_or(name);
    std::string program = platform::execProgram(key("Exec", false).value_or(std::string()));
    const bool programMissing = platform::isProgramGone(program, lookup.entryFolders, lookup.mounts.get());

    StartupState state = StartupState::unknown;
    if (text) {
        using platform::AutostartDecision;
        // Paused when activating it could make it start; what activating
        // leaves the session to read is the entry switched on, or the
        // machine's entry when the copy would start nothing and goes.
        const auto onKeys = platform::DesktopEntryKeys::parse(switchedOn(*text));
        const bool copyGoes =
            isCopy && platform::autostartDecision(onKeys, folders.session) == AutostartDecision::invalid;
        if (platform::autostartDecision(keys, folders.session) == AutostartDecision::starts) {
            state = StartupState::starts;
        } else if (!copyGoes || machineText) {
            state = platform::autostartDecision(copyGoes ? machineKeys : onKeys, folders.session) ==
                            AutostartDecision::invalid
                        ? StartupState::invalid
                        : StartupState::paused;
        }
        // Else what activating leaves is the machine's entry, which could not
        // be read whole: whether it would start is not known.
    }
    return StartupAgentItem{
        .id = platform::Uuid(),
        .plistURL = plist,
        .label = key("Name", true).value_or(fileId),
        .programPath = program.empty() ? plist : std::move(program),
        .scope = machineEntry ? StartupAgentScope::globalAgent : StartupAgentScope::userAgent,
        .runAtLoad = true,
        .keepAlive = false,
        .sizeBytes = fileSize(plist),
        .state = state,
        .identity = FileIdentity::read(plist),
        .programMissing = programMissing,
        // A user's file that switches a machine entry is no file of the user's own to remove.
        .moveRefusal = machineEntry ? std::optional<std::string>(manualReviewText) : std::nullopt,
    };
}

// A unit's file as found along its manager's search path.
struct UnitFile {
    std::string path;
    bool masked = false;
    platform::ServiceUnitFile content;
};

// The files of one manager's units, each found and read once however many
// items ask for it (a trigger and the service it starts, a unit and whether
// it can be enabled).
class UnitFiles {
public:
    explicit UnitFiles(const std::vector<std::string>& searchPath) : searchPath_(searchPath) {}

    // Nothing when no folder has the unit's file.
    const std::optional<UnitFile>& of(const std::string& unit) {
        auto [slot, added] = read_.try_emplace(unit);
        if (!added) return slot->second;
        if (auto path = platform::findUnitFile(unit, searchPath_)) {
            const bool masked = platform::isMaskedUnitFile(*path);
            auto content = platform::parseServiceUnitFile(readText(*path).value_or(std::string()));
            slot->second = UnitFile{std::move(*path), masked, std::move(content)};
        }
        return slot->second;
    }

private:
    const std::vector<std::string>& searchPath_;
    std::map<std::string, std::optional<UnitFile>> read_;
};

// Which units a service manager has enabled now, and which services the
// enabled timers, paths and sockets among them start.
struct UnitsNow {
    UnitsNow(bool forUser, const platform::StartupFolders& folders)
        : user(forUser), files(forUser ? folders.userUnitSearchPath : folders.systemUnitSearchPath) {}

    bool user = true;  // the user's manager, else the machine's
    std::set<std::string> enabled{};
    std::map<std::string, std::vector<std::string>> triggers{};  // service -> its enabled triggers, sorted
    UnitFiles files;
};

// The user's own unit files lie in the user's folders; the rest of the
// search path is the distribution's or the administrator's.
bool isUsersUnitFile(const std::string& file, const platform::StartupFolders& folders) {
    const std::string folder = platform::parentPath(file);
    return folder == folders.userUnits || folder == folders.userDataUnits;
}

// The user's units `enabled` names, and the services the enabled triggers
// among them start: a masked trigger starts nothing.
UnitsNow userUnitsNow(const platform::StartupFolders& folders, const EnabledUnits& enabled) {
    UnitsNow now(true, folders);
    now.enabled = enabled.names;
    for (const auto& unit : now.enabled) {
        if (unit.ends_with(".service") || !platform::isValidUnitName(unit)) continue;
        const auto& file = now.files.of(unit);
        if (!file || file->masked) continue;
        now.triggers[platform::serviceStartedBy(unit, file->content)].push_back(unit);
    }
    return now;
}

// The machine's services: only the links of its "*.wants" folders enable them here.
UnitsNow systemUnitsNow(const platform::StartupFolders& folders) {
    UnitsNow now(false, folders);
    for (auto& unit : platform::unitsWantedIn(folders.systemUnits, platform::systemStartupUnitSuffixes)) {
        now.enabled.insert(std::move(unit));
    }
    return now;
}

bool isTemplateName(std::string_view unit) {
    const auto dot = unit.rfind('.');
    return dot != std::string_view::npos && dot > 0 && unit[dot - 1] == '@';
}

// One unit, by its name, as its service manager has it now: where its file
// is, what it runs, whether it starts and why, and whether its file may go to
// the Trash. Nothing when no folder has its file.
std::optional<StartupAgentItem> unitItem(const std::string& unit, UnitsNow& now,
                                         const platform::StartupFolders& folders,
                                         const ProgramLookup& lookup) {
    const auto& manager = now.user ? folders.userManager : folders.machineManager;
    const auto& found = now.files.of(unit);
    if (!found) return std::nullopt;
    const std::string& file = found->path;
    const bool masked = found->masked;
    const StartupAgentScope scope = !now.user                         ? StartupAgentScope::systemDaemon
                                    : isUsersUnitFile(file, folders) ? StartupAgentScope::userAgent
                                                                      : StartupAgentScope::globalAgent;

    const platform::ServiceUnitFile& own = found->content;
    const std::string serviceName = platform::serviceStartedBy(unit, own);
    std::string serviceFile = file;
    platform::ServiceUnitFile service = own;
    if (serviceName != unit) {
        const auto& started = now.files.of(serviceName);
        serviceFile = started ? started->path : std::string();
        service = started ? started->content : platform::ServiceUnitFile{};
    }
    std::string program = service.program.empty() ? file
                                                  : platform::expandUnitSpecifiers(
                                                        service.program, serviceName, serviceFile, manager);
    const bool programMissing = !service.program.empty() &&
                                platform::isProgramGone(program, unitProgramFolders(), lookup.mounts.get());

    const auto triggers = now.triggers.find(unit);
    std::vector<std::string> triggeredBy =
        triggers == now.triggers.end() ? std::vector<std::string>{} : triggers->second;
    StartupState state = StartupState::paused;
    if (!platform::isValidUnitName(unit) || (isTemplateName(unit) && triggeredBy.empty())) {
        // systemd starts no unit of such a name, nor a template without an instance of its own.
        state = StartupState::invalid;
    } else if (masked) {
        state = StartupState::masked;
    } else if (now.enabled.contains(unit) || !triggeredBy.empty()) {
        state = StartupState::starts;
    }

    std::optional<std::string> moveRefusal;
    if (scope != StartupAgentScope::userAgent) {
        moveRefusal = std::string(manualReviewText);
    } else if (masked) {
        moveRefusal =
            "O arquivo de " + unit +
            " não foi movido para a Lixeira: ele mascara a unidade, que sem ele voltaria a iniciar.";
    } else if (!triggeredBy.empty()) {
        // An enabled trigger never loses its service.
        moveRefusal = "O arquivo de " + unit + " não foi movido para a Lixeira: " + joined(triggeredBy) +
                      " o inicia e está ativo. Pause ou mova " + joined(triggeredBy) + " antes.";
    }
    return StartupAgentItem{
        .id = platform::Uuid(),
        .plistURL = file,
        .label = unit,
        .programPath = std::move(program),
        .scope = scope,
        .runAtLoad = true,
        .keepAlive = own.keptRunning(),
        .sizeBytes = fileSize(file),
        .state = state,
        .identity = FileIdentity::read(file),
        .unitName = unit,
        .programMissing = programMissing,
        .triggeredBy = std::move(triggeredBy),
        .moveRefusal = std::move(moveRefusal),
    };
}

void addAutostartEntries(const platform::StartupFolders& folders, const ProgramLookup& lookup,
                         std::vector<StartupAgentItem>& items) {
    std::set<std::string> machineNames;
    for (const auto& folder : folders.globalAutostart) {
        for (auto& name : namesEndingIn(folder, entrySuffix)) machineNames.insert(std::move(name));
    }
    for (const auto& name : namesEndingIn(folders.userAutostart, entrySuffix)) {
        // Listed with the machine's entry below.
        if (!machineNames.contains(name)) items.push_back(autostartItem(name, folders, lookup));
    }
    for (const auto& name : machineNames) items.push_back(autostartItem(name, folders, lookup));
}

void addUserUnits(const platform::StartupFolders& folders, const ScanControl* control,
                  const ProgramLookup& lookup, std::vector<StartupAgentItem>& items) {
    UnitsNow now = userUnitsNow(folders, enabledUserUnits(folders, control));
    std::set<std::string> units = now.enabled;
    for (const auto& [service, triggers] : now.triggers) units.insert(service);
    for (const auto& unit : units) {
        if (auto item = unitItem(unit, now, folders, lookup)) items.push_back(std::move(*item));
    }
    // The user's own units that are not enabled now but could be: so that a
    // unit paused here can be activated here again.
    for (const std::string& folder : {folders.userUnits, folders.userDataUnits}) {
        if (folder.empty()) continue;
        for (const auto& name : namesEndingIn(folder, platform::userStartupUnitSuffixes)) {
            if (isTemplateName(name) || units.contains(name)) continue;
            auto item = unitItem(name, now, folders, lookup);
            if (!item || !now.files.of(name)->content.canBeEnabled) continue;
            units.insert(name);
            items.push_back(std::move(*item));
        }
    }
}

void addSystemServices(const platform::StartupFolders& folders, const ProgramLookup& lookup,
                       std::vector<StartupAgentItem>& items) {
    UnitsNow now = systemUnitsNow(folders);
    for (const auto& unit : now.enabled) {
        if (auto item = unitItem(unit, now, folders, lookup)) items.push_back(std::move(*item));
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
    const auto current = readEntryText(entryInEffect(item, folders));
    if (!current) return "não foi possível ler " + entryInEffect(item, folders) + " inteiro";
    std::string next =
        starts ? switchedOn(*current) : platform::withDesktopEntryKey(*current, "Hidden", "true");
    const auto machineEntry = machineEntryNamed(platform::lastPathComponent(item.plistURL), folders);
    const auto machineText = machineEntry ? readText(*machineEntry) : std::nullopt;
    const auto nextKeys = platform::DesktopEntryKeys::parse(next);
    // A copy that would say just what the machine's entry says is no longer
    // needed; one that would start nothing (no Type=Application or Exec)
    // would only keep the machine's entry from starting.
    if (machineText && (nextKeys == platform::DesktopEntryKeys::parse(*machineText) ||
                        (starts && platform::autostartDecision(nextKeys, folders.session) ==
                                       platform::AutostartDecision::invalid))) {
        if (::unlink(copy.c_str()) != 0 && errno != ENOENT) return platform::errnoDescription(errno);
        return std::nullopt;
    }
    try {
        platform::createFolderTree(folders.userAutostart);
    } catch (const platform::PlatformError& error) {
        return error.what();
    }
    // Renamed into place: a link there is replaced, never written through.
    if (const int error = platform::replaceFileAtomically(copy, next, 0644))
        return platform::errnoDescription(error);
    return std::nullopt;
}

}  // namespace

std::vector<StartupAgentItem> list(const platform::StartupFolders& folders, const ScanControl* control) {
    const ProgramLookup lookup = programLookup(folders.session);
    std::vector<StartupAgentItem> items;
    addAutostartEntries(folders, lookup, items);
    addUserUnits(folders, control, lookup, items);
    addSystemServices(folders, lookup, items);
    std::stable_sort(items.begin(), items.end(), [](const StartupAgentItem& a, const StartupAgentItem& b) {
        if (a.isLoadedInLaunchd() != b.isLoadedInLaunchd()) return a.isLoadedInLaunchd();
        return platform::toLower(a.label) < platform::toLower(b.label);
    });
    return items;
}

EnabledUnits enabledUserUnits(const platform::StartupFolders& folders, const ScanControl* control) {
    EnabledUnits enabled;
    for (auto& unit : platform::unitsWantedIn(folders.userUnits, platform::userStartupUnitSuffixes)) {
        enabled.names.insert(std::move(unit));
    }
    const auto listing = systemctl({"list-unit-files", "--state=enabled", "--type=service,timer,path,socket",
                                    "--no-legend", "--no-pager"},
                                   control);
    // A listing that failed (no session manager to ask) says nothing more.
    if (succeeded(listing)) {
        for (auto& unit : platform::listedUnitNames(listing.output, platform::userStartupUnitSuffixes)) {
            enabled.names.insert(std::move(unit));
        }
    }
    return enabled;
}

std::optional<StartupAgentItem> readAgain(const StartupAgentItem& item,
                                          const platform::StartupFolders& folders,
                                          const ScanControl* control) {
    const bool userUnit = item.unitName && item.scope != StartupAgentScope::systemDaemon;
    return readAgain(item, folders, userUnit ? enabledUserUnits(folders, control) : EnabledUnits{});
}

std::optional<StartupAgentItem> readAgain(const StartupAgentItem& item,
                                          const platform::StartupFolders& folders,
                                          const EnabledUnits& enabled) {
    const ProgramLookup lookup = programLookup(folders.session);
    if (!item.unitName) return autostartItem(platform::lastPathComponent(item.plistURL), folders, lookup);
    UnitsNow now = item.scope == StartupAgentScope::systemDaemon ? systemUnitsNow(folders)
                                                                 : userUnitsNow(folders, enabled);
    return unitItem(*item.unitName, now, folders, lookup);
}

std::optional<std::string> toggleRefusal(const StartupAgentItem& item) {
    if (item.canBeToggled()) return std::nullopt;
    if (item.unitName && item.scope != StartupAgentScope::userAgent) {
        return std::string(item.scope == StartupAgentScope::systemDaemon ? systemServiceText
                                                                         : machineUnitText);
    }
    if (!item.triggeredBy.empty()) {
        return item.label + " é iniciado por " + joined(item.triggeredBy) + ": pause " +
               joined(item.triggeredBy) + " para que ele não inicie.";
    }
    switch (item.state) {
        case StartupState::masked:
            return item.label +
                   " está mascarado e o systemd nunca o inicia: no terminal, systemctl --user unmask " +
                   item.label + " desfaz isso.";
        case StartupState::invalid:
            return item.unitName
                       ? item.label + " nunca inicia: o systemd não aceita este nome de unidade."
                       : "A entrada " + item.plistURL + " nunca inicia: falta Type=Application ou Exec.";
        default:
            return "Não foi possível ler " + item.plistURL +
                   " inteiro (grande demais ou com codificação inválida): ele não é pausado nem ativado por "
                   "aqui.";
    }
}

std::optional<std::string> setStarts(const StartupAgentItem& item, bool starts,
                                     const platform::StartupFolders& folders, const ScanControl* control) {
    if (auto refusal = toggleRefusal(item)) return refusal;
    if (!item.unitName) return setEntryStarts(item, starts, folders);
    const auto result = systemctl({starts ? "enable" : "disable", "--", *item.unitName}, control);
    if (!succeeded(result)) return failureReason(result);
    return std::nullopt;
}

std::optional<std::string> otherUnitUsingFile(const StartupAgentItem& item,
                                              const platform::StartupFolders& folders,
                                              const EnabledUnits& enabled) {
    if (!item.unitName) return std::nullopt;
    const auto file = fileNamedBy(item.plistURL);
    if (!file) return std::nullopt;
    const auto isOther = [&](const std::string& unit) {
        return unit != *item.unitName && unit != platform::lastPathComponent(item.plistURL);
    };
    // Links first: an enabled instance or an alias of the same file, whatever systemctl says.
    std::vector<std::string> links = platform::enablingEntriesIn(folders.userUnits);
    for (const auto& name :
         platform::directoryNames(folders.userUnits).value_or(std::vector<std::string>{})) {
        links.push_back(platform::appendPath(folders.userUnits, name));
    }
    for (const auto& link : links) {
        std::string unit = platform::lastPathComponent(link);
        if (isOther(unit) && fileNamedBy(link) == file) return unit;
    }
    for (const auto& unit : enabled.names) {
        if (!isOther(unit)) continue;
        const auto unitFile = platform::findUnitFile(unit, folders.userUnitSearchPath);
        if (unitFile && fileNamedBy(*unitFile) == file) return unit;
    }
    return std::nullopt;
}

}  // namespace tidvane::StartupItems
