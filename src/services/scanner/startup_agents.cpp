// The startup-items section: the desktop's autostart entries and systemd's
// units (inspection/startup_items.h reads and switches them), pausing and
// activating them, and moving the user's own entry or unit file to the Trash.
//
// A change is trusted only as far as what the files say afterwards: the flag
// of a row is read again after every change, and a change that failed leaves
// the row as it was and says why.

#include <QCoroFuture>
#include <QPointer>
#include <algorithm>
#include <exception>

#include "inspection/startup_items.h"
#include "platform/file_url.h"
#include "safety/guarded_removal.h"
#include "safety/safety_guard.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

namespace {

std::string changeFailureText(bool pausing, const StartupAgentItem& item, const std::string& reason) {
    return std::string("Não foi possível ") + (pausing ? "pausar" : "ativar") + " o item de inicialização " +
           item.label + ": " + reason + ".";
}

std::string toggledText(const StartupAgentItem& item, bool starts) {
    return "Item de inicialização " + item.label + " " + (starts ? "ativado" : "pausado") + ".";
}

// A template's file is every instance's: the one removed is only disabled.
std::string sharedFileText(const StartupAgentItem& item, const std::string& otherUnit, bool disabled) {
    return (disabled ? toggledText(item, false) + " " : std::string()) + "O arquivo " +
           platform::lastPathComponent(item.plistURL) + " não foi movido para a Lixeira: " + otherUnit +
           " também o usa.";
}

// Marks a startup item's file as busy for as long as one action on it runs.
class ItemInFlight {
public:
    ItemInFlight(DiskScannerService* service, std::set<std::string>& items, std::string file)
        : service_(service), items_(items), file_(std::move(file)) {}
    ItemInFlight(const ItemInFlight&) = delete;
    ItemInFlight& operator=(const ItemInFlight&) = delete;
    ~ItemInFlight() {
        if (service_) items_.erase(file_);
    }

private:
    QPointer<DiskScannerService> service_;
    std::set<std::string>& items_;
    std::string file_;
};

}  // namespace

QFuture<std::vector<StartupAgentItem>> DiskScannerService::startStartupAgentListing() {
    return runInBackground([folders = *context_.startupFolders, control = toolControl_] {
        return StartupItems::list(folders, control.get());
    });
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

QFuture<DiskScannerService::StartupChange> DiskScannerService::startStartupChange(StartupAgentItem item,
                                                                                  bool starts) {
    return runInBackground(
        [folders = *context_.startupFolders, control = toolControl_, item = std::move(item), starts] {
            StartupChange change;
            change.error = StartupItems::setStarts(item, starts, folders, control.get());
            if (change.error) return change;
            // What the files and systemd say now, by the rule that listed it; a
            // user's entry rewritten by the change is checked as the new file later.
            change.now = StartupItems::readAgain(item, folders, control.get());
            return change;
        });
}

void DiskScannerService::setAgentRead(const platform::Uuid& id, StartupAgentItem now) {
    now.id = id;
    for (std::size_t index = 0; index < startupAgents_.size(); ++index) {
        StartupAgentItem& agent = startupAgents_[index];
        if (agent.id != id || agent == now) continue;
        agent = now;
        Q_EMIT startupAgentChanged(static_cast<int>(index));
    }
}

QCoro::Task<> DiskScannerService::toggleLaunchAgent(StartupAgentItem item) {
    if (auto refusal = StartupItems::toggleRefusal(item)) {
        setLastStatusMessage(std::move(*refusal));
        co_return;
    }
    if (!startupItemsInFlight_.insert(item.plistURL).second) co_return;
    const ItemInFlight inFlight(this, startupItemsInFlight_, item.plistURL);

    const bool pausing = item.isLoadedInLaunchd();
    const QPointer<DiskScannerService> self(this);
    QFuture<StartupChange> running = startStartupChange(item, !pausing);
    const StartupChange change = co_await running;
    if (!self) co_return;

    const bool listed = std::any_of(startupAgents_.begin(), startupAgents_.end(),
                                    [&](const StartupAgentItem& agent) { return agent.id == item.id; });
    if (change.error) {
        setLastStatusMessage(changeFailureText(pausing, item, *change.error));
        co_return;
    }
    if (!listed) co_return;
    // Its file gone meanwhile: nothing starts it any more.
    StartupAgentItem now = change.now.value_or(item);
    if (!change.now) now.state = StartupState::paused;
    const bool startsNow = now.isLoadedInLaunchd();
    setAgentRead(item.id, std::move(now));
    if (startsNow == pausing) {
        // Done, yet the files still say otherwise: another rule of the desktop decides.
        setLastStatusMessage(
            changeFailureText(pausing, item, pausing ? "ele continua ativo" : "ele não inicia nesta sessão"));
        co_return;
    }
    setLastStatusMessage(toggledText(item, startsNow));
}

QFuture<DiskScannerService::AgentRemoval> DiskScannerService::startAgentRemoval(StartupAgentItem item) {
    return runInBackground([capture = context_.captureUsage, safety = context_.safety(),
                            folders = *context_.startupFolders, control = toolControl_,
                            item = std::move(item)] {
        AgentRemoval removal;
        try {
            // Only the file that was listed goes: one that could not be read
            // then is not known to be the one the user saw.
            if (!item.identity) {
                throw SafetyViolationError::unsafeRemoval(std::string(SafetyGuard::changedSinceScanText) +
                                                          item.plistURL);
            }
            // A unit is disabled as the removal's last check, so a file that
            // may not be moved leaves its unit enabled and untouched. An
            // autostart entry stops with its file.
            SafetyGuard::remove(
                item.plistURL, RemovalMode::trash, item.identity, capture(),
                [&] {
                    // Again right before the move, by the rule that listed it:
                    // a machine entry may have come under the user's one, a
                    // timer that starts the service may have been enabled.
                    const auto enabled = item.unitName ? StartupItems::enabledUserUnits(folders, control.get())
                                                       : StartupItems::EnabledUnits{};
                    const auto now = StartupItems::readAgain(item, folders, enabled);
                    if (now && now->moveRefusal) throw SafetyViolationError::unsafeRemoval(*now->moveRefusal);
                    if (!now || now->plistURL != item.plistURL) {
                        throw SafetyViolationError::unsafeRemoval(
                            std::string(SafetyGuard::changedSinceScanText) + item.plistURL);
                    }
                    if (!item.unitName) return;
                    if (now->isLoadedInLaunchd()) {
                        if (auto error = StartupItems::setStarts(*now, false, folders, control.get())) {
                            throw SafetyViolationError::unsafeRemoval(changeFailureText(true, item, *error) +
                                                                      " O arquivo não foi movido.");
                        }
                        removal.disabled = true;
                    }
                    // The links are read after the disabling: whatever still uses the file is another unit.
                    if (auto other = StartupItems::otherUnitUsingFile(item, folders, enabled)) {
                        throw SafetyViolationError::unsafeRemoval(
                            sharedFileText(item, *other, removal.disabled));
                    }
                },
                // The user's pick from the startup list, judged by its own rule
                // above, not an analysis' finding: a fresh entry may go too.
                {.safety = safety, .captureUsage = capture, .holdsBackRecentChange = false});
        } catch (const std::exception& error) {
            removal.error = error.what();
        }
        return removal;
    });
}

QCoro::Task<> DiskScannerService::removeStartupAgentToTrash(StartupAgentItem item) {
    if (item.scope != StartupAgentScope::userAgent || item.moveRefusal) {
        setLastStatusMessage(item.moveRefusal.value_or(std::string(StartupItems::manualReviewText)));
        co_return;
    }
    if (!startupItemsInFlight_.insert(item.plistURL).second) co_return;
    const ItemInFlight inFlight(this, startupItemsInFlight_, item.plistURL);

    const QPointer<DiskScannerService> self(this);
    QFuture<AgentRemoval> running = startAgentRemoval(item);
    const AgentRemoval removal = co_await running;
    if (!self) co_return;

    if (removal.error) {
        // The move failed after the unit was disabled: the row shows it paused.
        if (removal.disabled) {
            StartupAgentItem paused = item;
            paused.state = StartupState::paused;
            setAgentRead(item.id, std::move(paused));
        }
        setLastStatusMessage(*removal.error);
        co_return;
    }
    auto agents = startupAgents_;
    std::erase_if(agents, [&](const StartupAgentItem& agent) { return agent.id == item.id; });
    setStartupAgents(std::move(agents));
    setLastStatusMessage("Agente de inicialização " + item.label + " movido para a Lixeira.");
}

}  // namespace tidvane
