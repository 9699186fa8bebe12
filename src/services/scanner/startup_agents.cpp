// The startup-items section: the launchd jobs of the user's and the
// machine's LaunchAgents and LaunchDaemons folders, pausing and activating
// them with launchctl, and moving a user agent's property list to the Trash.
//
// launchctl is trusted only as far as its exit status: a command that cannot
// start, times out or fails leaves the row as it was and says so.
#include <sys/stat.h>

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "inspection/inspection_command.h"
#include "platform/app_bundle.h"
#include "platform/directory_reader.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "platform/system_tools.h"
#include "platform/unicode.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

constexpr std::int64_t unreadableSizeBytes = 512;

bool isHidden(std::string_view name) { return name.starts_with('.'); }

// Labels of the jobs launchd has loaded: the last field of every line of
// `launchctl list` (the header adds "Label", which names no job).
std::set<std::string> loadedLabels(const std::string& listing) {
    std::set<std::string> labels;
    std::size_t lineStart = 0;
    while (lineStart < listing.size()) {
        std::size_t lineEnd = listing.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = listing.size();
        const std::string_view line(listing.data() + lineStart, lineEnd - lineStart);
        const std::size_t last = line.find_last_not_of(" \t");
        if (last != std::string_view::npos) {
            const std::size_t before = line.find_last_of(" \t", last);
            const std::size_t first = before == std::string_view::npos ? 0 : before + 1;
            labels.emplace(line.substr(first, last + 1 - first));
        }
        lineStart = lineEnd + 1;
    }
    return labels;
}

InspectionCommandResult runLaunchctl(const std::vector<std::string>& arguments, const ScanControl* control) {
    return InspectionCommand::run(platform::SystemTools::current().launchctl, arguments,
                                  DiskScannerService::launchctlSeconds, control);
}

bool succeeded(const InspectionCommandResult& result) { return result.exitCode == 0 && !result.timedOut; }

std::set<std::string> currentlyLoadedLabels() {
    const InspectionCommandResult result = runLaunchctl({"list"}, nullptr);
    // A listing that failed says nothing about what is loaded.
    if (!succeeded(result)) return {};
    return loadedLabels(result.output);
}

std::int64_t fileSize(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return unreadableSizeBytes;
    return info.st_size;
}

// One job from its property list; nothing for apple's own jobs. A file that
// is not a readable dictionary still becomes a row, under its file name.
std::optional<StartupAgentItem> agentItem(const std::string& plist, StartupAgentScope scope,
                                          const std::set<std::string>& loaded) {
    const auto list = platform::PropertyList::readFile(plist);
    const platform::PropertyListNode root = list ? list->root() : platform::PropertyListNode();

    std::string label = root.string("Label").value_or(platform::bundleFileStem(plist));
    if (platform::toLower(label).starts_with("com.apple.")) return std::nullopt;

    std::string program = plist;
    if (auto named = root.string("Program")) {
        program = std::move(*named);
    } else if (auto arguments = root["ProgramArguments"].strings(); arguments && !arguments->empty()) {
        program = std::move(arguments->front());
    }
    // KeepAlive may also be a dictionary of conditions: the job is then kept alive.
    const platform::PropertyListNode keepAlive = root["KeepAlive"];
    const bool isLoaded = loaded.contains(label);
    return StartupAgentItem{
        .id = platform::Uuid(),
        .plistURL = plist,
        .label = std::move(label),
        .programPath = std::move(program),
        .scope = scope,
        .runAtLoad = root.boolean("RunAtLoad").value_or(false),
        .keepAlive = keepAlive.exists() && keepAlive.boolean().value_or(true),
        .sizeBytes = fileSize(plist),
        .isLoadedInLaunchd = isLoaded,
        .identity = FileIdentity::read(plist),
    };
}

std::string agentFailureText(bool unloading, const std::string& label) {
    return std::string("Não foi possível ") + (unloading ? "pausar" : "ativar") + " o agente " + label +
           " via launchctl.";
}

// Marks a property list as busy for as long as one action on it runs.
class JobInFlight {
public:
    JobInFlight(DiskScannerService* service, std::set<std::string>& jobs, std::string plist)
        : service_(service), jobs_(jobs), plist_(std::move(plist)) {}
    JobInFlight(const JobInFlight&) = delete;
    JobInFlight& operator=(const JobInFlight&) = delete;
    ~JobInFlight() {
        if (service_) jobs_.erase(plist_);
    }

private:
    QPointer<DiskScannerService> service_;
    std::set<std::string>& jobs_;
    std::string plist_;
};

}  // namespace

std::vector<DiskScannerService::StartupAgentFolder> DiskScannerService::startupAgentFolders(const std::string& home) {
    return {
        {StartupAgentScope::userAgent, platform::appendPath(home, "Library/LaunchAgents")},
        {StartupAgentScope::globalAgent, "/Library/LaunchAgents"},
        {StartupAgentScope::systemDaemon, "/Library/LaunchDaemons"},
    };
}

std::vector<StartupAgentItem> DiskScannerService::scanStartupAgentsOffMain(const std::string& home) {
    auto folders = startupAgentFolders(home);
    // Without a home folder only the machine's folders are left.
    if (home.empty()) folders.erase(folders.begin());
    return scanStartupAgentsOffMain(folders);
}

std::vector<StartupAgentItem> DiskScannerService::scanStartupAgentsOffMain(
    const std::vector<StartupAgentFolder>& folders) {
    const std::set<std::string> loaded = currentlyLoadedLabels();
    std::vector<StartupAgentItem> items;
    for (const auto& folder : folders) {
        const auto names = platform::directoryNames(folder.path);
        if (!names) continue;
        for (const auto& name : *names) {
            if (isHidden(name) || platform::toLower(platform::pathExtension(name)) != "plist") continue;
            if (auto item = agentItem(platform::appendPath(folder.path, name), folder.scope, loaded)) {
                items.push_back(std::move(*item));
            }
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const StartupAgentItem& a, const StartupAgentItem& b) {
        if (a.isLoadedInLaunchd != b.isLoadedInLaunchd) return a.isLoadedInLaunchd;
        return platform::toLower(a.label) < platform::toLower(b.label);
    });
    return items;
}

QFuture<std::vector<StartupAgentItem>> DiskScannerService::startStartupAgentListing() {
    return runInBackground([home = context_.home] { return scanStartupAgentsOffMain(home); });
}

QCoro::Task<> DiskScannerService::scanStartupAgents() {
    // Never refused: a second listing simply publishes after the first.
    auto busy = BusyGuard::tryStart(*this, ScannerOperation::scanStartupAgents);
    const QPointer<DiskScannerService> self(this);
    QFuture<std::vector<StartupAgentItem>> running = startStartupAgentListing();
    std::vector<StartupAgentItem> items = co_await running;
    if (!self) co_return;
    setStartupAgents(std::move(items));
}

QFuture<DiskScannerService::LaunchctlOutcome> DiskScannerService::startLaunchctl(std::string verb,
                                                                                 std::string plist) {
    return runInBackground([control = toolControl_, verb = std::move(verb), plist = std::move(plist)] {
        return LaunchctlOutcome{.succeeded = succeeded(runLaunchctl({verb, plist}, control.get()))};
    });
}

void DiskScannerService::setAgentLoaded(const platform::Uuid& id, bool loaded) {
    for (std::size_t index = 0; index < startupAgents_.size(); ++index) {
        StartupAgentItem& agent = startupAgents_[index];
        if (agent.id != id || agent.isLoadedInLaunchd == loaded) continue;
        agent.isLoadedInLaunchd = loaded;
        Q_EMIT startupAgentChanged(static_cast<int>(index));
    }
}

QCoro::Task<> DiskScannerService::toggleLaunchAgent(StartupAgentItem item) {
    if (!launchdJobsInFlight_.insert(item.plistURL).second) co_return;
    const JobInFlight inFlight(this, launchdJobsInFlight_, item.plistURL);

    const bool unloading = item.isLoadedInLaunchd;
    const QPointer<DiskScannerService> self(this);
    QFuture<LaunchctlOutcome> running = startLaunchctl(unloading ? "unload" : "load", item.plistURL);
    const LaunchctlOutcome outcome = co_await running;
    if (!self) co_return;

    if (!outcome.succeeded) {
        setLastStatusMessage(agentFailureText(unloading, item.label));
        co_return;
    }
    const bool listed = std::any_of(startupAgents_.begin(), startupAgents_.end(),
                                    [&](const StartupAgentItem& agent) { return agent.id == item.id; });
    if (!listed) co_return;
    const bool nowLoaded = !unloading;
    setAgentLoaded(item.id, nowLoaded);
    setLastStatusMessage("Agente " + item.label + " " + (nowLoaded ? "ativado" : "pausado") + " via launchctl.");
}

QFuture<DiskScannerService::AgentRemoval> DiskScannerService::startAgentRemoval(StartupAgentItem item) {
    return runInBackground([capture = context_.captureUsage, safety = context_.safety(), control = toolControl_,
                            item = std::move(item)] {
        AgentRemoval removal;
        try {
            // Only the file that was listed goes: one that could not be read
            // then is not known to be the one the user saw.
            if (!item.identity) {
                throw SafetyViolationError::unsafeRemoval(std::string(SafetyGuard::changedSinceScanText) +
                                                          item.plistURL);
            }
            // The job is unloaded as the removal's last check, so a property
            // list that may not be moved leaves its job running untouched.
            SafetyGuard::remove(
                item.plistURL, RemovalMode::trash, item.identity, capture(),
                [&] {
                    if (!item.isLoadedInLaunchd) return;
                    if (!succeeded(runLaunchctl({"unload", item.plistURL}, control.get()))) {
                        throw SafetyViolationError::unsafeRemoval(agentFailureText(true, item.label) +
                                                                  " O arquivo não foi movido.");
                    }
                    removal.unloaded = true;
                },
                {.safety = safety, .captureUsage = capture});
        } catch (const std::exception& error) {
            removal.error = error.what();
        }
        return removal;
    });
}

QCoro::Task<> DiskScannerService::removeStartupAgentToTrash(StartupAgentItem item) {
    if (item.scope != StartupAgentScope::userAgent) {
        setLastStatusMessage("Agentes globais/sistema em /Library devem ser revisados manualmente no gerenciador de arquivos.");
        co_return;
    }
    if (!launchdJobsInFlight_.insert(item.plistURL).second) co_return;
    const JobInFlight inFlight(this, launchdJobsInFlight_, item.plistURL);

    const QPointer<DiskScannerService> self(this);
    QFuture<AgentRemoval> running = startAgentRemoval(item);
    const AgentRemoval removal = co_await running;
    if (!self) co_return;

    if (removal.error) {
        // The move failed after the job was unloaded: the row shows it paused.
        if (removal.unloaded) setAgentLoaded(item.id, false);
        setLastStatusMessage(*removal.error);
        co_return;
    }
    auto agents = startupAgents_;
    std::erase_if(agents, [&](const StartupAgentItem& agent) { return agent.id == item.id; });
    setStartupAgents(std::move(agents));
    setLastStatusMessage("Agente de inicialização " + item.label + " movido para a Lixeira.");
}

}  // namespace tidvane
