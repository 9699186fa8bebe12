// The developer screen around its list: the header, the tiles, the blocked
// banner, the cleanup bar, and the heavyweights panel with its removals.
// Every action runs the busy rule its control is disabled by, so a click
// that arrives while the control is being disabled changes nothing.
#include <QVariantMap>

#include <algorithm>
#include <chrono>

#include "dev_junk_model.h"
#include "services/guardian/storage_guardian.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/texts.h"
#include "ui/inventory/docker_summary.h"
#include "ui/review/docker_review_requests.h"

namespace tidvane::ui {
namespace {

constexpr const char* kReviewTitle = "Dev, IA & Projetos";

// The indexes must come from rules evaluated over these same `items`, as no bound is checked here.
// The result borrows the findings: the pointers are the ones the items hold, so they last only as
// long as those do.
std::vector<const StorageFinding*> findingsAt(const std::vector<DevFinding>& items, const std::vector<int>& indexes) {
    std::vector<const StorageFinding*> findings;
    findings.reserve(indexes.size());
    for (int index : indexes) findings.push_back(items[static_cast<std::size_t>(index)].finding);
    return findings;
}

// The count takes every index, while the byte text goes through findingsBytes, which counts only
// outermost paths. A folder and a subfolder of it that are both listed therefore show as 2 items
// with the size of the folder alone.
DevListFigures figures(const std::vector<DevFinding>& items, const std::vector<int>& indexes) {
    return {.count = static_cast<int>(indexes.size()), .bytes = findingsByteText(findingsAt(items, indexes))};
}

}  // namespace

// ---- panel list models ----

QVariant DevSimulatorListModel::roleData(const DevSimulatorRow& row, int role) const {
    switch (role) {
        case KeyRole:
            return row.key;
        case TitleRole:
            return row.title;
        case StateTitleRole:
            return row.stateTitle;
        case SizeTextRole:
            return row.sizeText;
        case DeletableRole:
            return row.deletable;
        case RemovalSubjectRole:
            return row.removalSubject;
        default:
            return {};
    }
}

// Each role named here needs its case in roleData: without one the delegate gets an invalid
// QVariant, which QML reads as undefined.
QHash<int, QByteArray> DevSimulatorListModel::rowRoleNames() const {
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {StateTitleRole, "stateTitle"},
            {SizeTextRole, "sizeText"},
            {DeletableRole, "deletable"},
            {RemovalSubjectRole, "removalSubject"}};
}

QVariant DevDeviceListModel::roleData(const DevDeviceRow& row, int role) const {
    switch (role) {
        case KeyRole:
            return row.key;
        case TitleRole:
            return row.title;
        case SizeTextRole:
            return row.sizeText;
        case PathRole:
            return row.path;
        case RemovalSubjectRole:
            return row.removalSubject;
        case HoldTitleRole:
            return row.holdTitle;
        case HasSnapshotsRole:
            return row.hasSnapshots;
        default:
            return {};
    }
}

QHash<int, QByteArray> DevDeviceListModel::rowRoleNames() const {
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {SizeTextRole, "sizeText"},
            {PathRole, "path"},
            {RemovalSubjectRole, "removalSubject"},
            {HoldTitleRole, "holdTitle"},
            {HasSnapshotsRole, "hasSnapshots"}};
}

// ---- the frame ----

bool DevJunkModel::analysed() const { return scanner_ && scanner_->lastScanDurationSeconds().has_value(); }

// Without a scanner both this and analysed() answer false, so the header then shows its first-run
// state.
bool DevJunkModel::scanning() const { return scanner_ && scanner_->isScanningJunk(); }

DevHeader DevJunkModel::header() const {
    return devHeader(analysed(), scanning(), figures(items_, rules_.available).bytes);
}

// Compares two byte sums rather than their texts: planBytes_ was taken by takePlan() from the
// whole report, the other covers only the available findings of this screen. When there is nothing
// to explain, the missing note becomes an empty string.
QString DevJunkModel::sidebarNote() const {
    return sidebarFigureNote(analysed(), planBytes_, findingsBytes(findingsAt(items_, rules_.available)))
        .value_or(QString());
}

// An invalid QVariant, not an empty text, stands for "no badge", which is the case until an
// analysis has finished.
QVariant DevJunkModel::headerBadge() const {
    const DevHeader shown = header();
    return shown.badge ? QVariant(*shown.badge) : QVariant();
}

// Without a guardian the title falls back to 30 days. The tiles overlap, since safeAvailable is a
// part of available and chosen findings show up again in the third tile, so their values must not
// be added together.
std::array<DevTile, 3> DevJunkModel::summaryTiles() const {
    const int idleDays = guardian_ ? guardian_->idleDays() : 30;
    return ui::summaryTiles(idleDays, figures(items_, rules_.safeAvailable), figures(items_, rules_.available),
                            figures(items_, rules_.chosen));
}

// The kind travels to QML as a plain int and comes back through tapTile(), which casts it to
// DevTileKind again; both ends must keep the same numbering.
QVariantList DevJunkModel::tiles() const {
    QVariantList list;
    for (const DevTile& tile : summaryTiles()) {
        list << QVariantMap{{QStringLiteral("kind"), static_cast<int>(tile.kind)},
                            {QStringLiteral("badge"), tile.badge},
                            {QStringLiteral("title"), tile.title},
                            {QStringLiteral("value"), tile.value},
                            {QStringLiteral("caption"), tile.caption},
                            {QStringLiteral("color"), tile.color}};
    }
    return list;
}

QString DevJunkModel::markRecommendedHelp() const {
    return QStringLiteral("Marca caches seguros e builds de projetos parados: ") +
           figures(items_, rules_.safeAvailable).bytes;
}

QString DevJunkModel::bannerButtonTitle() const {
    return state_.showBlocked ? QStringLiteral("Ocultar bloqueados") : QStringLiteral("Ver bloqueados");
}

// Under the heavyweights pill emptiness is judged by the panel's content, under every other pill
// by the visible rows. The three getters below each ask again and turn "no message" into an empty
// string.
std::optional<DevEmptyMessage> DevJunkModel::emptyMessage() const {
    if (state_.activeFilter == DevFilterPill::heavyweights)
        return emptyHeavyweightsMessage(analysed(), panelHasContent(), scanning());
    return emptyFilterMessage(analysed(), rules_.visible.empty(), state_.activeFilter, scanning(), state_.search);
}

QString DevJunkModel::emptyTitle() const {
    const auto message = emptyMessage();
    return message ? message->title : QString();
}

QString DevJunkModel::emptySymbol() const {
    const auto message = emptyMessage();
    return message ? message->symbol : QString();
}

QString DevJunkModel::emptyDescription() const {
    const auto message = emptyMessage();
    return message ? message->description : QString();
}

// Two separate states go in: `cleaning` only picks the progress text for the detail line, while
// busy_ is what disables the button.
DevCleanupBar DevJunkModel::cleanup() const {
    const bool cleaning = scanner_ && scanner_->isCleaningJunk();
    const QString progress = scanner_ ? QString::fromStdString(scanner_->cleanupProgress()) : QString();
    return cleanupBar(figures(items_, rules_.chosen), cleaning, progress, busy_);
}

void DevJunkModel::analyze() {
    if (scanner_) (void)scanner_->analyzeStorage(false);
}

// A number that matches none of the three kinds does nothing.
void DevJunkModel::tapTile(int kind) {
    switch (static_cast<DevTileKind>(kind)) {
        case DevTileKind::recommended:
            markRecommended();
            return;
        case DevTileKind::available:
            markAvailable();
            return;
        case DevTileKind::selected:
            reviewChosen();
            return;
    }
}

// Copies the findings into the request instead of passing the pointers of items_, so the request
// does not depend on the report staying in place. The keys are the urls of the same findings,
// which makes every finding in the request a chosen one. With nothing chosen no review is asked
// for.
void DevJunkModel::reviewChosen() {
    if (!scanner_ || rules_.chosen.empty()) return;
    std::vector<StorageFinding> findings;
    std::set<std::string> keys;
    for (int index : rules_.chosen) {
        const StorageFinding& finding = *items_[static_cast<std::size_t>(index)].finding;
        findings.push_back(finding);
        keys.insert(finding.url);
    }
    // The service refuses while it analyses or cleans.
    scanner_->review(std::move(findings), kReviewTitle, std::move(keys));
}

// The cleanup bar asks cleanupEnabled() first; the "selected" tile calls reviewChosen() directly
// and relies on the service's refusal while it is at work.
void DevJunkModel::cleanUp() {
    if (cleanupEnabled()) reviewChosen();
}

// Builds one plan from the whole report and keeps just the banner and the tier total. It emits
// nothing, so whoever calls it outside readPlan() has to see to frameChanged, or the screen goes
// on showing the old banner.
void DevJunkModel::takePlan() {
    const CleanupPlan plan(report_, options_.now());
    banner_ = blockedBanner(plan.blocked);
    planBytes_ = plan.tierBytes();
}

void DevJunkModel::readPlan() {
    takePlan();
    emit frameChanged();
}

// ---- the heavyweights panel ----

void DevJunkModel::readPanel() {
    takePanel();
    showPanel();
}

// Rebuilds the panel from report_ and sets the timer for the next cache to grow old, without
// telling the views; showPanel() does that. report_ must already be the new one when this runs.
void DevJunkModel::takePanel() {
    const platform::Date now = options_.now();
    panel_ = heavyweights(report_);
    // Stopped before the checks, so that a report without a Docker inventory, or with no cache
    // left to age, does not keep the timer of the report before it.
    cacheAging_.stop();
    if (report_.dockerInventory) {
        if (const auto next = nextOldCacheDate(*report_.dockerInventory, now)) {
            // Rounded up, because a wait cut short could end while the cache is still a fraction
            // too young: 1500.2 ms left become 1501, not 1500.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
            // A date that has passed in the meantime gives a negative wait, say -250 ms, which is
            // raised to 0 so that the timer fires at once.
            cacheAging_.start(std::chrono::milliseconds(std::max<std::int64_t>(wait.count(), 0)));
        }
    }
}

// Both row models are updated before panelChanged goes out, so a handler that reads the panel's
// titles finds the rows already in step with them.
void DevJunkModel::showPanel() {
    simulators_->update(panel_.simulators);
    devices_->update(panel_.devices);
    emit panelChanged();
}

// The panel has no open flag of its own here: opening it is choosing a pill, which replaces the
// filter in force. Closing goes to `all`, not back to the pill that was active before.
void DevJunkModel::setPanelOpen(bool open) {
    setActiveFilter(label(open ? DevFilterPill::heavyweights : DevFilterPill::all));
}

// An unknown size gives an empty text, which keeps it apart from a measured size of 0.
QString DevJunkModel::vmSizeText() const { return panel_.vmBytes ? byteText(*panel_.vmBytes) : QString(); }

QString DevJunkModel::simulatorsTitle() const {
    return QStringLiteral("Simuladores iOS (%1)").arg(amountOf(panel_.simulatorCount, {"dispositivo", "dispositivos"}));
}

QString DevJunkModel::devicesTitle() const {
    return QStringLiteral("Emuladores Android AVD (%1)").arg(panel_.devices.size());
}

QString DevJunkModel::dockerImagesTitle() const {
    return imagesButtonTitle(panel_.docker ? panel_.docker->imagesWithoutContainers : 0);
}

bool DevJunkModel::dockerImagesEnabled() const {
    return !busy_ && panel_.docker && panel_.docker->imagesWithoutContainers > 0;
}

// Asks with the current time instead of reading panel_, because a cache can grow old while the
// report stays the same. The answer may thus change without a new analysis, at the moment
// cacheAging_ waits for.
bool DevJunkModel::dockerCacheEnabled() const {
    return !busy_ && report_.dockerInventory && hasOldCaches(*report_.dockerInventory, options_.now());
}

void DevJunkModel::deleteClaudeVM() {
    if (!scanner_ || busy_ || !vmShown()) return;
    (void)scanner_->deleteClaudeDesktopVM();
}

void DevJunkModel::deleteUnavailableSimulators() {
    if (!scanner_ || busy_ || !simulatorsShown()) return;
    (void)scanner_->deleteUnavailableSimulators();
}

// The key is looked up in the current panel, so a click on a row that has since gone, or that may
// not be deleted, finds no match and does nothing. The udid and title passed on come from the
// matching row, not from QML.
void DevJunkModel::deleteSimulator(const QString& key) {
    if (!scanner_ || busy_) return;
    for (const DevSimulatorRow& row : panel_.simulators) {
        if (row.key != key || !row.deletable) continue;
        (void)scanner_->deleteIOSSimulator(row.udid.toStdString(), row.title.toStdString());
        // Ends at the first match, so one click asks for one removal at most.
        return;
    }
}

// Works like deleteSimulator(), with hasSnapshots as the condition. The service gets the row's
// name, not the title shown.
void DevJunkModel::cleanSnapshots(const QString& key) {
    if (!scanner_ || busy_) return;
    for (const DevDeviceRow& row : panel_.devices) {
        if (row.key != key || !row.hasSnapshots) continue;
        (void)scanner_->cleanAndroidAVDSnapshots(row.path.toStdString(), row.name.toStdString());
        return;
    }
}

// dockerImagesEnabled() looks at panel_.docker, a different value from the inventory dereferenced
// below, hence the separate test of report_.dockerInventory.
void DevJunkModel::reviewDockerImages() {
    if (!scanner_ || !dockerImagesEnabled() || !report_.dockerInventory) return;
    scanner_->setCleanupRequest(dockerImagesRequest(*report_.dockerInventory));
}

// The request is given the time of the click, not that of the report, in line with the check in
// dockerCacheEnabled().
void DevJunkModel::reviewDockerCache() {
    if (!scanner_ || !dockerCacheEnabled() || !report_.dockerInventory) return;
    scanner_->setCleanupRequest(dockerBuildCacheRequest(*report_.dockerInventory, options_.now()));
}

}  // namespace tidvane::ui
