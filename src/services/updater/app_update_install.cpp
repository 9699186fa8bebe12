// Installing the updates of other apps: Homebrew casks and Flatpak apps are upgraded here;
// App Store and Sparkle updates are handed to the App Store, the browser or
// the app's own updater, which download and check the packages themselves.
#include <signal.h>
#include <unistd.h>

#include <QCoroFuture>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <iterator>

#include "devtools/flatpak_tool.h"
#include "platform/desktop/app_roots.h"
#include "platform/desktop/flatpak_apps.h"
#include "platform/spawn.h"
#include "platform/system_tools.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/homebrew.h"

namespace tidvane {

namespace {

// The App Store's own page of pending updates.
constexpr std::string_view appStoreUpdatesPage = "macappstore://showUpdatesPage";

constexpr auto pollInterval = std::chrono::milliseconds(150);
constexpr auto terminationGrace = std::chrono::seconds(2);

// Links taken from feeds and lookups are opened only over https, so a feed
// cannot make the desktop run another handler (file:, a custom scheme).
bool isHttpsLink(const std::string& link) {
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           !url.host().isEmpty();
}

// Runs Homebrew's upgrade of one cask with the null device as every standard
// stream, ending it at the time limit or when `control` stops. Success is
// exit status 0 and nothing else.
bool runHomebrewUpgrade(const std::string& executable, const std::string& token, const ScanControl& control) {
    std::optional<platform::ChildProcess> child;
    try {
        child = platform::ChildProcess::spawn({.executable = executable,
                                               .arguments = {"upgrade", "--cask", token},
                                               .environment = std::nullopt,
                                               .stdoutPath = std::nullopt,
                                               .stderrPath = std::nullopt,
                                               .appendOutput = false,
                                               .ownProcessGroup = true});
    } catch (const platform::SpawnError&) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(DiskScannerService::homebrewUpgradeSeconds);
    while (true) {
        if (const auto status = child->waitFor(pollInterval)) return status->exited && status->code == 0;
        if (control.stopped() || std::chrono::steady_clock::now() >= deadline) break;
    }
    child->signal(SIGTERM);
    // Whatever still runs after the grace period is killed with its group.
    child->waitFor(terminationGrace);
    return false;
}

// Keeps an app's id in updatingAppIDs for as long as its update is handed over.
class UpdatingApp {
public:
    UpdatingApp(DiskScannerService* service, platform::Uuid id) : service_(service), id_(id) {
        auto ids = service->updatingAppIDs();
        ids.insert(id_);
        service->setUpdatingAppIDs(std::move(ids));
    }
    UpdatingApp(const UpdatingApp&) = delete;
    UpdatingApp& operator=(const UpdatingApp&) = delete;
    ~UpdatingApp() {
        if (!service_) return;
        auto ids = service_->updatingAppIDs();
        ids.erase(id_);
        service_->setUpdatingAppIDs(std::move(ids));
    }

private:
    QPointer<DiskScannerService> service_;
    platform::Uuid id_;
};

// An update that went in: its row leaves the list and the status says so.
void reportInstalled(DiskScannerService& service, const UpdatableApp& app) {
    auto remaining = service.updatableApps();
    std::erase_if(remaining, [&](const UpdatableApp& listed) { return listed.id == app.id; });
    service.setUpdatableApps(std::move(remaining));
    service.setLastStatusMessage(app.name + " atualizado para " + app.latestVersion + " com sucesso!");
}

}  // namespace

std::optional<std::string> homebrewExecutable(const platform::SystemTools& tools) {
    for (const std::string& candidate : {tools.brew, tools.brewFallback}) {
        if (platform::isRunnableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

bool DiskScannerService::isValidCaskToken(std::string_view token) {
    const auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    if (token.empty() || !lowerOrDigit(token.front())) return false;
    return std::all_of(token.begin() + 1, token.end(), [&](char c) {
        return lowerOrDigit(c) || c == '@' || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

QFuture<bool> DiskScannerService::startHomebrewUpgrade(std::string executable, std::string token) {
    return runInBackground([control = toolControl_, executable = std::move(executable), token = std::move(token)] {
        return runHomebrewUpgrade(executable, token, *control);
    });
}

QCoro::Task<> DiskScannerService::installAppUpdate(UpdatableApp app) {
    const UpdatingApp updating(this, app.id);
    const QPointer<DiskScannerService> self(this);

    switch (app.source) {
        case UpdateSource::homebrew: {
            if (!app.caskToken) break;
            const auto executable = homebrewExecutable();
            if (!executable) {
                setLastStatusMessage("Homebrew não encontrado.");
                break;
            }
            const std::string failure =
                "Não foi possível atualizar " + app.name + " automaticamente. Verifique no Terminal.";
            // The token comes from another tool's output: one that could pass
            // for an option or a path never reaches Homebrew.
            if (!isValidCaskToken(*app.caskToken)) {
                setLastStatusMessage(failure);
                break;
            }
            setLastStatusMessage("Atualizando " + app.name + " via Homebrew...");
            QFuture<bool> running = startHomebrewUpgrade(*executable, *app.caskToken);
            const bool upgraded = co_await running;
            if (!self) co_return;
            if (!upgraded) {
                setLastStatusMessage(failure);
                break;
            }
            reportInstalled(*this, app);
            break;
        }
        case UpdateSource::appStore: {
            const bool hasPage = app.downloadOrStoreURL && isHttpsLink(*app.downloadOrStoreURL);
            context_.workspace->openURL(hasPage ? *app.downloadOrStoreURL : std::string(appStoreUpdatesPage));
            setLastStatusMessage("Abrindo atualização de " + app.name + " na App Store...");
            break;
        }
        case UpdateSource::sparkle: {
            if (app.downloadOrStoreURL && isHttpsLink(*app.downloadOrStoreURL)) {
                context_.workspace->openURL(*app.downloadOrStoreURL);
                setLastStatusMessage("Baixando pacote de atualização Sparkle de " + app.name + "...");
            } else if (app.bundleURL) {
                // Whether it started or not, the app's own updater is the way on.
                context_.workspace->openApplication(*app.bundleURL);
                setLastStatusMessage(app.name + " aberto para aplicar a atualização Sparkle.");
            } else if (app.downloadOrStoreURL) {
                setLastStatusMessage("Link de atualização de " + app.name +
                                     " recusado: apenas endereços https são abertos.");
            }
            break;
        }
        case UpdateSource::flatpak: {
            setLastStatusMessage("Atualizando " + app.name + " via Flatpak...");
            QFuture<FlatpakTool::UpdateResult> running = startFlatpakUpdate(app.bundleURL.value_or(""));
            const FlatpakTool::UpdateResult result = co_await running;
            if (!self) co_return;
            switch (result.outcome) {
                case FlatpakTool::UpdateOutcome::updated:
                    reportInstalled(*this, app);
                    break;
                case FlatpakTool::UpdateOutcome::unchanged:
                    setLastStatusMessage(
                        "Nada foi atualizado: o Flatpak terminou sem instalar outra versão de " + app.name +
                        " (ela pode estar bloqueada por \"flatpak mask\").");
                    break;
                case FlatpakTool::UpdateOutcome::failed:
                    setLastStatusMessage(result.failure);
                    break;
            }
            break;
        }
    }
}

// The installation is read again from the deployment the check named, so
// the update goes to the installation the app is really in, and only to an
// app that is still there.
QFuture<FlatpakTool::UpdateResult> DiskScannerService::startFlatpakUpdate(std::string deployment) {
    return runInBackground([deployment = std::move(deployment), run = context_.runTool,
                            roots = platform::LinuxAppRoots::forHome(context_.homeFolder())] {
        const auto app = platform::flatpakAppAt(deployment, roots);
        if (!app)
            return FlatpakTool::UpdateResult{
                .outcome = FlatpakTool::UpdateOutcome::failed,
                .failure = "Aplicativo Flatpak não encontrado; busque as atualizações de novo."};
        return FlatpakTool::update(*app, roots, run);
    });
}

QCoro::Task<> DiskScannerService::installAllAppUpdates() {
    std::vector<UpdatableApp> pending;
    std::copy_if(updatableApps_.begin(), updatableApps_.end(), std::back_inserter(pending),
                 [](const UpdatableApp& app) { return !app.isSkipped; });
    const QPointer<DiskScannerService> self(this);
    for (auto& app : pending) {
        QCoro::Task<> handingOver = installAppUpdate(std::move(app));
        co_await std::move(handingOver);
        if (!self) co_return;
    }
}

}  // namespace tidvane
