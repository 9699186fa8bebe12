/*
 * Drives the uninstaller screen from the scanner, the search text, the sort order and the
 * selection. Changes to these end in refresh(), which rebuilds the header, the app rows, the
 * active app's detail and its files, and signals what differs; the alerts take their own path
 * through readAlerts(). selected_ holds the id that was asked for, while active_ describes the app
 * that refresh() resolved. Uninstalling and quitting start from active_ and look the app up again
 * by id, so no pointer into the scanner's list outlives a call.
 */
#include "ui/uninstaller/uninstaller_model.h"

#include <QSet>

#include <algorithm>

#include "platform/unicode.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {

namespace {

// A list whose keys all left (another scan's result, another app's files)
// is a new list: one reset. Otherwise the rows that stayed keep their place.
template <typename List, typename Row>
void show(List& list, std::vector<Row> rows) {
    // With old keys a and b, new keys b and c share b and are merged by update(); c and d share
    // nothing and go through replace(). Emptying a filled list also replaces, while empty after
    // empty leaves the list untouched.
    QSet<QString> before;
    for (const auto& row : list.rows()) before.insert(row.key);
    const bool shared =
        std::any_of(rows.begin(), rows.end(), [&](const Row& row) { return before.contains(row.key); });
    if (shared) {
        list.update(std::move(rows));
    } else if (!(rows.empty() && before.isEmpty())) {
        list.replace(std::move(rows));
    }
}

// The pointer leads into the vector passed in, so it must not be kept past a change of that
// vector. Null means that no app has the id.
const InstalledApp* appWithID(const std::vector<InstalledApp>& apps, const platform::Uuid& id) {
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const InstalledApp& app) { return app.id == id; });
    return found == apps.end() ? nullptr : &*found;
}

}  // namespace

// The null workspace makes workspace() fall back to the shared instance.
UninstallerModel::UninstallerModel(QObject* parent)
    : UninstallerModel(appServices().scanner.data(), nullptr, parent) {}

UninstallerModel::UninstallerModel(DiskScannerService* scanner, Workspace* workspace, QObject* parent)
    : QObject(parent), scanner_(scanner), workspace_(workspace) {
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::installedAppsChanged, this, &UninstallerModel::refresh);
        connect(scanner_, &S::appRelatedFileChanged, this, &UninstallerModel::refresh);
        connect(scanner_, &S::isScanningAppsChanged, this, &UninstallerModel::refresh);
        connect(scanner_, &S::trashedAppAlertsChanged, this, &UninstallerModel::readAlerts);
        // The alerts are read once here because the signal reports only later changes.
        readAlerts();
    }
    refresh();
}

// May return null, which the callers check.
Workspace* UninstallerModel::workspace() const { return workspace_ ? workspace_.data() : Workspace::instance(); }

// Identifiers are lower-cased here and wherever they are looked up, so case differences do not
// matter. Empty ones are left out, or an app without an identifier would count as running.
std::set<std::string> UninstallerModel::runningIdentifiers() const {
    std::set<std::string> running;
    if (Workspace* desktop = workspace()) {
        for (const auto& app : desktop->runningApplications())
            if (!app.identifier.empty()) running.insert(platform::toLower(app.identifier));
    }
    return running;
}

void UninstallerModel::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    emit viewChanged();
    refresh();
}

void UninstallerModel::setSortOption(int option) {
    const auto options = allAppSortOptions();
    // The option is an index into allAppSortOptions(), the same number that sortOptions() gives as
    // "value". An index out of range changes nothing.
    if (option < 0 || option >= static_cast<int>(options.size())) return;
    const AppSortOption sort = options[static_cast<std::size_t>(option)];
    if (sort == sort_) return;
    sort_ = sort;
    emit viewChanged();
    refresh();
}

QVariantList UninstallerModel::sortOptions() const {
    QVariantList options;
    int value = 0;
    for (const AppSortOption option : allAppSortOptions())
        options << QVariantMap{{QStringLiteral("text"), fromUtf8(rawValue(option))},
                               {QStringLiteral("value"), value++}};
    return options;
}

// This is the choice itself; which app is really on show is decided by activeApp() in refresh().
QString UninstallerModel::selectedAppId() const {
    return selected_ ? fromUtf8(selected_->text()) : QString();
}

void UninstallerModel::appeared() {
    // Coming back to a screen that already lists apps does not start another scan.
    if (!scanner_ || !scanner_->installedApps().empty() || scanner_->isScanningApps()) return;
    rescan();
}

void UninstallerModel::rescan() {
    if (!scanner_ || scanner_->isScanningApps()) return;
    // The task runs on; its result arrives through the list's signal.
    (void)scanner_->scanAppsAndLeftovers();
}

void UninstallerModel::select(const QString& appId) {
    // Text that is not a valid id leaves the selection alone, though the refresh below still runs.
    if (auto id = platform::Uuid::parse(appId.toStdString())) {
        if (selected_ != id) {
            selected_ = id;
            emit viewChanged();
        }
    }
    refresh();
}

bool UninstallerModel::drop(const QList<QUrl>& urls) {
    // The result tells whether the drop is accepted, not whether an app was found. Only the first
    // URL counts.
    if (urls.isEmpty()) return false;
    const QUrl& first = urls.first();
    // Accepted at once; what cannot be read as a file ends here, quietly.
    if (!scanner_ || !first.isLocalFile() || first.toLocalFile().isEmpty()) return true;
    // Raised before the task starts, since a QCoro task runs at once and could reach
    // dropInspected(), which lowers the count, before this function returns.
    ++dropsInFlight_;
    (void)inspectDrop(this, scanner_, first.toLocalFile().toStdString());
    return true;
}

// The arguments are taken by value so that they live in the coroutine's frame across the wait. The
// guarded model pointer turns null if the model is destroyed meanwhile, and the answer is then
// dropped.
QCoro::Task<> UninstallerModel::inspectDrop(QPointer<UninstallerModel> model, QPointer<DiskScannerService> scanner,
                                            std::string path) {
    // Made outside the co_await: g++ 12 may destroy a temporary built inside it twice.
    QCoro::Task<std::optional<platform::Uuid>> inspecting = scanner->inspectDroppedApp(std::move(path));
    const std::optional<platform::Uuid> id = co_await std::move(inspecting);
    if (model) model->dropInspected(id);
}

void UninstallerModel::dropInspected(const std::optional<platform::Uuid>& id) {
    // Lowered before the test of the id, so an inspection that found nothing is counted off too.
    --dropsInFlight_;
    // What the scanner could not use leaves the selection as it was.
    if (!id) return;
    if (selected_ != id) {
        selected_ = id;
        emit viewChanged();
    }
    refresh();
}

void UninstallerModel::uninstall() {
    if (!scanner_ || !canUninstall()) return;
    // active_ holds only text, so the app is found again by id. If it left the list since the last
    // refresh, nothing is uninstalled.
    const auto id = platform::Uuid::parse(active_.id.toStdString());
    const InstalledApp* app = id ? appWithID(scanner_->installedApps(), *id) : nullptr;
    // Its answer is always false; the review it publishes opens the review sheet.
    if (app) (void)scanner_->uninstallApp(*app);
}

void UninstallerModel::cleanAlert(const QString& alertId) {
    if (!scanner_) return;
    const auto id = platform::Uuid::parse(alertId.toStdString());
    if (!id) return;
    for (const auto& alert : scanner_->trashedAppAlerts()) {
        if (alert.id == *id) {
            (void)scanner_->cleanTrashedAppLeftovers(alert);
            // Leaves the loop right after the call, so a list of alerts changed by it is not
            // walked any further.
            return;
        }
    }
}

void UninstallerModel::revealFile(const QString& path) {
    Workspace* desktop = workspace();
    if (!desktop || path.isEmpty() || !hasActiveApp()) return;
    // Only the bundle of the active app or a file in its list is revealed; any other path is
    // ignored.
    bool listed = path == active_.bundlePath;
    for (int row = 0; !listed && row < files_.count(); ++row) listed = files_.at(row).path == path;
    if (listed) desktop->reveal(path);
}

void UninstallerModel::askToQuit() {
    if (!canQuit()) return;
    // Id and name are copied, so the question stays about the same app even if the selection
    // changes while it is open.
    quitCandidate_ = platform::Uuid::parse(active_.id.toStdString());
    quitCandidateName_ = active_.name;
    emit quitConfirmationChanged();
}

void UninstallerModel::cancelQuit() {
    if (!quitCandidate_) return;
    quitCandidate_.reset();
    emit quitConfirmationChanged();
}

void UninstallerModel::confirmQuit() {
    if (!quitCandidate_) return;
    // Copied and cleared before the desktop is asked, so a second confirmation finds no candidate
    // and returns.
    const platform::Uuid id = *quitCandidate_;
    quitCandidate_.reset();
    emit quitConfirmationChanged();

    Workspace* desktop = workspace();
    const InstalledApp* app = scanner_ ? appWithID(scanner_->installedApps(), id) : nullptr;
    if (desktop && app) {
        // Read afresh: only an app that is running now, and neither Apple's
        // nor this one, is asked; the first the desktop lists with its identifier.
        const auto running = desktop->runningApplications();
        // Built from the snapshot above instead of runningIdentifiers(), so the blocker test and
        // the search for the target see the same set of running apps.
        std::set<std::string> identifiers;
        for (const auto& entry : running)
            if (!entry.identifier.empty()) identifiers.insert(platform::toLower(entry.identifier));
        // Any other blocker, or none because the app has quit meanwhile, ends here without a
        // request.
        if (app->uninstallBlocker(identifiers) == UninstallBlocker::runningApp) {
            const std::string wanted = platform::toLower(app->bundleIdentifier);
            const auto target = std::find_if(running.begin(), running.end(), [&](const auto& entry) {
                return platform::toLower(entry.identifier) == wanted;
            });
            if (target != running.end()) (void)desktop->quitApplication(*target);
        }
    }
    refresh();
}

void UninstallerModel::readAlerts() {
    std::vector<TrashedAppAlertRow> rows;
    if (scanner_) {
        for (const auto& alert : scanner_->trashedAppAlerts()) rows.push_back(TrashedAppAlertRow::from(alert));
    }
    show(alerts_, std::move(rows));
}

void UninstallerModel::refresh() {
    // Static so that the reference below stays valid when there is no scanner.
    static const std::vector<InstalledApp> none;
    const std::vector<InstalledApp>& apps = scanner_ ? scanner_->installedApps() : none;

    Header header{
        .issues = coverageIssues(apps),
        .badge = amountOf(static_cast<qint64>(apps.size()), {"app", "apps"}),
        .actionTitle = QString(),
        .scanning = scanner_ && scanner_->isScanningApps(),
        .noAppsText = QString(),
    };
    header.actionTitle = header.scanning ? QStringLiteral("Carregando...") : QStringLiteral("Atualizar Lista");
    // A machine whose apps all came from the distribution would otherwise
    // show a bare "0 apps", as if the scan had failed.
    if (!header.scanning && apps.empty()) {
        header.noAppsText = QStringLiteral(
            "Pacotes da distribuição (apt, dnf…) e snaps não aparecem aqui: removê-los pede a senha do "
            "administrador.");
    }

    const std::set<std::string> running = runningIdentifiers();
    // Holds indexes into apps, in the order to be shown, so no app is copied.
    const std::vector<std::size_t> kept = filteredApps(apps, searchText_, sort_);
    // Points into apps and can be null; it is used only within this call.
    const InstalledApp* active = activeApp(apps, kept, selected_);

    std::vector<InstalledAppRow> rows;
    rows.reserve(kept.size());
    for (const std::size_t index : kept) {
        const InstalledApp& app = apps[index];
        rows.push_back(InstalledAppRow::from(app, running.contains(platform::toLower(app.bundleIdentifier)),
                                             active && app.id == active->id));
    }

    std::vector<RelatedFileRow> files;
    Active shown;
    // Without an active app, shown and files keep their empty defaults, which clears the detail
    // pane.
    if (active) {
        for (const auto& file : active->relatedFiles) files.push_back(RelatedFileRow::from(file));
        const auto blocker = active->uninstallBlocker(running);
        const QString name = fromUtf8(active->name);
        shown = Active{
            .id = fromUtf8(active->id.text()),
            .name = name,
            .fromAppStore = active->hasAppStoreReceipt,
            .identifierLine = QStringLiteral("%1 · Versão %2")
                                  .arg(fromUtf8(active->bundleIdentifier), fromUtf8(active->version)),
            .appSizeLabel =
                QStringLiteral("App: ") + singleSizeText(active->appSizeBytes, active->sizeIsComplete),
            .relatedSizeLabel = QStringLiteral("Arquivos relacionados: ") +
                                fromUtf8(active->measuredRelatedSizeDescription()),
            .bundlePath = fromUtf8(active->bundleURL),
            .bundleDisplayPath = homeRelativePath(fromUtf8(active->bundleURL)),
            .bundleSizeText = singleSizeText(active->appSizeBytes, active->sizeIsComplete),
            .hasRelatedFiles = !active->relatedFiles.empty(),
            .blockerText = blocker ? fromUtf8(tidvane::badgeText(*blocker)) : QString(),
            .uninstallTitle =
                QStringLiteral("Revisar desinstalação (%1)").arg(fromUtf8(active->measuredSizeDescription())),
            .canQuit = blocker == UninstallBlocker::runningApp,
            .quitTitle = QStringLiteral("Encerrar ") + name,
        };
    }

    // Everything the screen reads is replaced before the lists signal, so
    // a slot of theirs never meets the header or the detail of another list.
    const bool headerMoved = !(header == header_);
    // Both comparisons have to come before the moves below, which replace the old values and empty
    // the new ones.
    const bool activeMoved = !(shown == active_);
    header_ = std::move(header);
    active_ = std::move(shown);
    // The lists are updated even when header and detail are unchanged, since a row can differ on
    // its own, for example when another app starts running.
    show(apps_, std::move(rows));
    show(files_, std::move(files));
    if (headerMoved) emit headerChanged();
    if (activeMoved) emit activeAppChanged();
}

}  // namespace tidvane::ui
