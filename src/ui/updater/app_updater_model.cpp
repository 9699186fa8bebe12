/*
 * Mirrors the scanner's app updates for the updater screen. Scanner signals lead to the read
 * methods, which refresh the rows or a cached value and then go through readCounts, where the
 * counts and the main area are brought up to date. The cached values exist so that a property
 * signals only on a real change. User actions run the other way: they ask the scanner and leave
 * the rows alone, so the cards change only when the scanner signals. Without a scanner nothing is
 * connected and the actions do nothing.
 */
#include "ui/updater/app_updater_model.h"

#include <QQmlEngine>

#include <algorithm>

#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/updater/app_icon_provider.h"

namespace tidvane::ui {

// A role outside the list gives an invalid QVariant. A new role needs a case here and a name in
// rowRoleNames.
QVariant AppUpdateListModel::roleData(const AppUpdateRow& row, int role) const {
    switch (role) {
        case IdRole: return row.id;
        case NameRole: return row.name;
        case IsSkippedRole: return row.isSkipped;
        case SourceTextRole: return row.sourceText;
        case VersionsTextRole: return row.versionsText;
        case ReleaseNotesRole: return row.releaseNotes;
        case IconSourceRole: return row.iconSource;
        case SkipTitleRole: return row.skipTitle;
        case UpdatingRole: return row.updating;
        case UpdateTitleRole: return row.updateTitle;
        case UpdateEnabledRole: return row.updateEnabled;
        default: return {};
    }
}

// These names are what QML delegates bind to, so renaming one breaks the cards without a C++
// compile error.
QHash<int, QByteArray> AppUpdateListModel::rowRoleNames() const {
    return {{IdRole, "appId"},
            {NameRole, "name"},
            {IsSkippedRole, "isSkipped"},
            {SourceTextRole, "sourceText"},
            {VersionsTextRole, "versionsText"},
            {ReleaseNotesRole, "releaseNotes"},
            {IconSourceRole, "iconSource"},
            {SkipTitleRole, "skipTitle"},
            {UpdatingRole, "updating"},
            {UpdateTitleRole, "updateTitle"},
            {UpdateEnabledRole, "updateEnabled"}};
}

AppUpdaterModel::AppUpdaterModel(QObject* parent) : AppUpdaterModel(appServices().scanner.data(), parent) {}

AppUpdaterModel::AppUpdaterModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner) {
    // The read methods use the scanner without a null check; they rely on being reached only
    // through the connections and calls below this line.
    if (!scanner_) return;
    using S = DiskScannerService;
    connect(scanner_, &S::updatableAppsChanged, this, &AppUpdaterModel::readApps);
    // Whether an app is updating is held in the scanner's set, not in the app, so a change of that
    // set means building the rows again.
    connect(scanner_, &S::updatingAppIDsChanged, this, &AppUpdaterModel::readApps);
    connect(scanner_, &S::updatableAppChanged, this, &AppUpdaterModel::readApp);
    connect(scanner_, &S::isScanningUpdatesChanged, this, &AppUpdaterModel::readScanning);
    connect(scanner_, &S::hasAppUpdateSourcesChanged, this, &AppUpdaterModel::readCounts);
    connect(scanner_, &S::appUpdateCheckFailureChanged, this, &AppUpdaterModel::readCheckFailure);
    // The signals tell only of later changes, so what the scanner already holds is read once here.
    readApps();
    readScanning();
    readCheckFailure();
}

// An empty text means no failure. The counts are read even when the text stayed the same, since
// the failure also takes part in choosing the main area.
void AppUpdaterModel::readCheckFailure() {
    const QString failure = fromUtf8(scanner_->appUpdateCheckFailure());
    if (failure != checkFailure_) {
        checkFailure_ = failure;
        emit checkFailureChanged();
    }
    readCounts();
}

// Builds everything one card shows. Versions 1.2 and 1.3 read "1.2 → 1.3". An icon source is set
// only when the bundle path is known and the desktop has an icon for it. A skipped app keeps its
// card, but its update button is off.
AppUpdateRow AppUpdaterModel::rowOf(const UpdatableApp& app) const {
    const bool updating = scanner_->updatingAppIDs().contains(app.id);
    return {
        .id = fromUtf8(app.id.text()),
        .name = fromUtf8(app.name),
        .isSkipped = app.isSkipped,
        .sourceText = fromUtf8(rawValue(app.source)),
        // Flatpak offers a new build of the same version too.
        .versionsText = app.currentVersion == app.latestVersion
                            ? fromUtf8(app.currentVersion) + QStringLiteral(", nova compilação da mesma versão")
                            : fromUtf8(app.currentVersion) + QStringLiteral(" → ") + fromUtf8(app.latestVersion),
        .releaseNotes = fromUtf8(app.releaseNotes),
        .iconSource = app.bundleURL && AppIconProvider::hasIcon(fromUtf8(*app.bundleURL))
                          ? AppIconProvider::sourceFor(fromUtf8(*app.bundleURL))
                          : QString(),
        .skipTitle = app.isSkipped ? QStringLiteral("Reativar") : QStringLiteral("Ignorar versão"),
        .updating = updating,
        .updateTitle = updating ? QStringLiteral("Atualizando...") : QStringLiteral("Atualizar"),
        .updateEnabled = !updating && !app.isSkipped};
}

// Rebuilds all rows in the scanner's order. The rows go in before readCounts runs, because the
// main area depends on how many there are.
void AppUpdaterModel::readApps() {
    std::vector<AppUpdateRow> rows;
    QSet<QString> keys;
    for (const UpdatableApp& app : scanner_->updatableApps()) {
        AppUpdateRow row = rowOf(app);
        // A repeated identifier would make two cards one; the first stays.
        if (keys.contains(row.id)) continue;
        keys.insert(row.id);
        rows.push_back(std::move(row));
    }
    apps_.update(std::move(rows));
    readCounts();
}

// The index is a position in the scanner's list, which can differ from the card's position once a
// repeated identifier was left out. The row is therefore handed on without the index.
void AppUpdaterModel::readApp(int index) {
    const auto& apps = scanner_->updatableApps();
    // An index outside the present list is ignored.
    if (index < 0 || index >= static_cast<int>(apps.size())) return;
    apps_.setRow(rowOf(apps[static_cast<std::size_t>(index)]));
    readCounts();
}

// Skipped apps are left out of the count: five updates with two skipped give 3, the number in the
// badge and the button texts.
void AppUpdaterModel::readCounts() {
    const auto& apps = scanner_->updatableApps();
    const int active = static_cast<int>(
        std::count_if(apps.begin(), apps.end(), [](const UpdatableApp& app) { return !app.isSkipped; }));
    const bool anyUpdating = !scanner_->updatingAppIDs().empty();
    // One signal covers both values, so they are stored together before it is sent.
    if (active != activeCount_ || anyUpdating != anyUpdating_) {
        activeCount_ = active;
        anyUpdating_ = anyUpdating;
        emit appsChanged();
    }
    // Worked out afresh from the rows, the scan flag, the failure and the sources, then compared
    // with the area last announced. Callers must have stored their own change before this point.
    const MainArea area = mainArea();
    if (area != shownArea_) {
        shownArea_ = area;
        emit mainAreaChanged();
    }
}

void AppUpdaterModel::readScanning() {
    const bool scanning = scanner_->isScanningUpdates();
    if (scanning != scanning_) {
        scanning_ = scanning;
        emit scanningChanged();
    }
    readCounts();
}

QString AppUpdaterModel::badgeText() const { return amountOf(activeCount_, {"disponível", "disponíveis"}); }

QString AppUpdaterModel::actionTitle() const {
    return scanning_ ? QStringLiteral("Verificando...") : QStringLiteral("Buscar Atualizações");
}

QString AppUpdaterModel::updateAllTitle() const {
    return amountOf(activeCount_, {"atualização pronta", "atualizações prontas"}) +
           QStringLiteral(" para instalar");
}

QString AppUpdaterModel::updateAllButtonText() const { return QStringLiteral("Atualizar Tudo (%1)").arg(activeCount_); }

// The order of the tests is the priority. A running scan hides the list, and existing cards win
// over a failed check, so two cards from earlier stay visible after a failure. Skipped apps count
// as cards here.
AppUpdaterModel::MainArea AppUpdaterModel::mainArea() const {
    if (scanning_) return Busy;
    if (apps_.count() > 0) return List;
    // "Tudo em dia!" would claim a check that could not be made, or failed.
    if (!checkFailure_.isEmpty()) return CheckFailed;
    return scanner_ && !scanner_->hasAppUpdateSources() ? NoSources : Empty;
}

void AppUpdaterModel::scanForUpdates() {
    if (!scanner_ || scanning_) return;
    (void)scanner_->scanForAppUpdates();
}

// Coming back to the screen with updates already listed starts no new scan; scanForUpdates, in
// contrast, scans again whatever is listed.
void AppUpdaterModel::appeared() {
    if (!scanner_ || !scanner_->updatableApps().empty() || scanner_->isScanningUpdates()) return;
    (void)scanner_->scanForAppUpdates();
}

// Refused while even one app is updating, whether that was started from its card or from here.
void AppUpdaterModel::installAll() {
    if (!scanner_ || anyUpdating_) return;
    (void)scanner_->installAllAppUpdates();
}

// A text that is no valid identifier is ignored.
void AppUpdaterModel::toggleSkip(const QString& id) {
    if (!scanner_) return;
    if (const auto uuid = platform::Uuid::parse(id.toStdString())) scanner_->toggleSkipUpdate(*uuid);
}

// The card passes only its identifier; the app is looked up in the scanner's present list, so the
// install uses current data rather than what the card was drawn from.
void AppUpdaterModel::install(const QString& id) {
    if (!scanner_) return;
    const auto uuid = platform::Uuid::parse(id.toStdString());
    if (!uuid) return;
    const auto& apps = scanner_->updatableApps();
    const auto found = std::find_if(apps.begin(), apps.end(), [&](const UpdatableApp& app) { return app.id == *uuid; });
    // The card's button is off for these; a stale click does nothing either.
    if (found == apps.end() || found->isSkipped || scanner_->updatingAppIDs().contains(*uuid)) return;
    (void)scanner_->installAppUpdate(*found);
}

// The engine is null when the object was not created from QML. The provider is added once per
// engine, so a second model on the same engine leaves the first one in place. The engine takes
// ownership of it, hence no delete here.
void AppUpdaterModel::componentComplete() {
    QQmlEngine* engine = qmlEngine(this);
    if (engine && !engine->imageProvider(QLatin1String(AppIconProvider::providerName))) {
        engine->addImageProvider(QLatin1String(AppIconProvider::providerName), new AppIconProvider);
    }
}

}  // namespace tidvane::ui
