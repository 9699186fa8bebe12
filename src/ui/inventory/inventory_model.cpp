/*
 * Holds the state behind the inventory screen and turns the scanner's report into list entries,
 * button states and card texts. Scanner signals and user actions update report_, the flags or
 * state_, after which evaluate() recomputes rules_ and changed() tells QML to read again. Most
 * paths do this through refresh(), while a single checkbox takes a shorter one. selectable_,
 * repeated_ and rows_ run parallel to findings_, so readSelectable() has to follow each rebuild of
 * findings_ and come before refresh(). Reviews are handed to the scanner as requests.
 */
#include "ui/inventory/inventory_model.h"
#include "ui/review/docker_review_requests.h"

#include <QVariantMap>

#include <algorithm>

#include "platform/paths.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/inventory/docker_summary.h"

namespace tidvane::ui {

InventoryModel::InventoryModel(QObject* parent) : InventoryModel(appServices().scanner.data(), {}, parent) {}

InventoryModel::InventoryModel(DiskScannerService* scanner, Options options, QObject* parent)
    : QObject(parent), scanner_(scanner), options_(std::move(options)) {
    // The defaults are set before the first refresh() below, which calls options_.now() when the
    // report has a Docker inventory; an empty std::function would throw there.
    if (options_.home.empty()) options_.home = platform::homeDirectory();
    if (!options_.now) options_.now = [] { return platform::now(); };
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::storageReportChanged, this, &InventoryModel::readReport);
        // The report is unchanged here, so findings_ and the developer resources stay as they are;
        // only what may be ticked, the card texts and the rules are made again.
        connect(scanner_, &S::cleanupPreferencesChanged, this, [this] {
            readSelectable();
            refresh(false);
        });
        connect(scanner_, &S::isScanningJunkChanged, this, &InventoryModel::readFlags);
        connect(scanner_, &S::isCleaningJunkChanged, this, &InventoryModel::readFlags);
        // The duration is what tells that an analysis has finished, so its signal can switch the
        // results on.
        connect(scanner_, &S::lastScanDurationSecondsChanged, this, &InventoryModel::readFlags);
        // Signals report later changes only, so the present state is read once by hand.
        report_ = scanner_->storageReport();
        isScanning_ = scanner_->isScanningJunk();
        busy_ = isScanning_ || scanner_->isCleaningJunk();
        analysisFinished_ = scanner_->lastScanDurationSeconds().has_value();
    }
    // Runs without a scanner too: the default report still goes through the same steps, which
    // leaves the parallel vectors and rules_ consistent.
    findings_ = inventoryFindings(report_.findings, options_.home);
    readSelectable();
    refresh(true);
}

InventoryModel::~InventoryModel() = default;

void InventoryModel::readReport() {
    // Taken before report_ is overwritten, because the comparison below needs the date of the
    // report being replaced.
    const platform::Date previous = report_.scannedAt;
    report_ = scanner_->storageReport();
    findings_ = inventoryFindings(report_.findings, options_.home);
    // Another analysis empties the selection, even when it finds the same
    // paths; the same report published again leaves it alone.
    if (report_.scannedAt != previous) state_.selection.clear();
    readSelectable();
    refresh(true);
}

// The never-clean folders decide what may be ticked and how a card reads.
void InventoryModel::readSelectable() {
    selectable_.assign(findings_.size(), false);
    repeated_.assign(findings_.size(), false);
    QSet<QString> seen;
    seen.reserve(static_cast<qsizetype>(findings_.size()));
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        selectable_[i] = isReviewable(*findings_[i].finding);
        // The first finding at a path stays unmarked and later ones are marked: keys A, B, A give
        // false, false, true.
        if (seen.contains(findings_[i].key)) repeated_[i] = true;
        seen.insert(findings_[i].key);
    }
    // Drops the cached card texts and sizes the cache to findings_; rowData() fills a slot again
    // when its card is next needed.
    rows_.assign(findings_.size(), std::nullopt);
}

void InventoryModel::readFlags() {
    if (!scanner_) return;
    const bool scanning = scanner_->isScanningJunk();
    const bool busy = scanning || scanner_->isCleaningJunk();
    const bool finished = scanner_->lastScanDurationSeconds().has_value();
    // Several scanner signals can arrive for one change of state, and rebuilding the list for each
    // would be wasted work when no flag moved.
    if (scanning == isScanning_ && busy == busy_ && finished == analysisFinished_) return;
    isScanning_ = scanning;
    busy_ = busy;
    analysisFinished_ = finished;
    refresh(false);
}

// Fills the slot on first use, which is why rows_ is mutable. The index must be below
// findings_.size(), and the reference holds only until readSelectable() resets the cache.
const StorageFindingRowData& InventoryModel::rowData(std::size_t index) const {
    if (!rows_[index]) rows_[index] = storageFindingRowData(*findings_[index].finding);
    return *rows_[index];
}

// Rebuilds everything derived from the report and view state. Pass true when the report, the tool
// filter or the search changed, since the developer resources depend on those; ticks, open groups
// and busy flags do not affect them.
void InventoryModel::refresh(bool resources) {
    // Comes first because the entries below are built from rules_.members.
    rules_ = evaluate(findings_, selectable_, state_);
    oldCaches_ = report_.dockerInventory && hasOldCaches(*report_.dockerInventory, options_.now());
    dockerIssues_ = ui::dockerIssues(report_.issues);

    std::vector<InventoryEntry> entries;
    // Until an analysis has finished the vector stays empty, and update() then clears the list.
    if (analysisFinished_) {
        for (ReviewGroup group : allReviewGroups()) {
            const std::vector<int>& members = rules_.members[slot(group)];
            if (members.empty()) continue;
            const QString groupTitle = fromUtf8(title(group));
            const bool open = state_.expanded.contains(group);
            entries.push_back({.isGroup = true,
                               .key = QStringLiteral("group:") + groupTitle,
                               .group = groupTitle,
                               .headerText = groupHeaderText(group, static_cast<int>(members.size())),
                               .open = open,
                               .row = {},
                               .firstCard = false,
                               .checked = false,
                               .checkEnabled = false,
                               .checkLabel = {}});
            // A closed group adds its header alone, so the texts of its cards are not even made.
            if (!open) continue;
            bool first = true;
            for (int index : members) {
                const auto i = static_cast<std::size_t>(index);
                // Rows are found by key, so a path may appear only once in the list.
                if (repeated_[i]) continue;
                const InventoryFinding& item = findings_[i];
                entries.push_back({.isGroup = false,
                                   .key = item.key,
                                   .group = groupTitle,
                                   .headerText = {},
                                   .open = false,
                                   .row = rowData(i),
                                   .firstCard = first,
                                   .checked = state_.selection.contains(item.key),
                                   .checkEnabled = selectable_[i] && !busy_,
                                   .checkLabel = QStringLiteral("Selecionar ") + item.title});
                // Cleared only after a card is added, so a skipped repeat does not use up the
                // first-card mark.
                first = false;
            }
        }
    }
    entries_.update(std::move(entries));
    if (resources)
        resources_.setContent(
            developmentItems(report_.developmentResources, state_.environment, state_.search),
            report_.findings);
    // Emitted last, so that QML getters called in response see the new rules, entries and
    // resources together.
    emit changed();
}

void InventoryModel::setSelection(QSet<QString> selection) {
    if (selection == state_.selection) return;
    state_.selection = std::move(selection);
    refresh(false);
}

QStringList InventoryModel::keys(const std::vector<int>& indexes) const {
    QStringList result;
    result.reserve(static_cast<qsizetype>(indexes.size()));
    for (int index : indexes) result << findings_[static_cast<std::size_t>(index)].key;
    return result;
}

QString InventoryModel::environment() const {
    return state_.environment ? fromUtf8(title(*state_.environment)) : QString();
}

// An empty text clears the filter. A text that matches no tool leaves the current filter alone
// instead of clearing it.
void InventoryModel::setEnvironment(const QString& environment) {
    std::optional<StorageEnvironment> chosen;
    if (!environment.isEmpty()) {
        chosen = storageEnvironmentFromTitle(environment.toStdString());
        if (!chosen) return;
    }
    if (chosen == state_.environment) return;
    state_.environment = chosen;
    emit environmentChanged();
    refresh(true);
}

QVariantList InventoryModel::environmentOptions() const {
    QVariantList options{
        QVariantMap{{QStringLiteral("text"), QStringLiteral("Todos")}, {QStringLiteral("value"), QString()}}};
    // Xcode has no data on Linux unless an analysis found some: a filter
    // that could only ever be empty would name a tool the machine has not.
    const bool xcodeFound =
        !report_.simulatorRuntimes.empty() ||
        std::any_of(findings_.begin(), findings_.end(),
                    [](const InventoryFinding& f) { return f.environment == StorageEnvironment::xcode; }) ||
        std::any_of(report_.developmentResources.begin(), report_.developmentResources.end(),
                    [](const DevelopmentResource& r) { return r.kind == DevelopmentResource::Kind::ios; });
    for (StorageEnvironment environment : allStorageEnvironments()) {
        // An Xcode filter already chosen stays in the options even when a new report has no Xcode
        // data, so the current choice does not vanish from the picker.
        if (environment == StorageEnvironment::xcode && !xcodeFound && state_.environment != environment)
            continue;
        const QString text = fromUtf8(title(environment));
        options << QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("value"), text}};
    }
    return options;
}

void InventoryModel::setSearch(const QString& search) {
    if (search == state_.search) return;
    state_.search = search;
    emit searchChanged();
    refresh(true);
}

QString InventoryModel::actionTitle() const {
    return isScanning_ ? QStringLiteral("Analisando…") : QStringLiteral("Analisar novamente");
}

bool InventoryModel::showsDockerCard() const {
    return analysisFinished_ && (!state_.environment || state_.environment == StorageEnvironment::docker);
}

bool InventoryModel::showsRuntimes() const {
    // Unlike the Docker card, the runtimes need their own filter chosen; with no filter the
    // optional is empty and the comparison is false.
    return analysisFinished_ && state_.environment == StorageEnvironment::xcode;
}

QStringList InventoryModel::members(ReviewGroup group) const { return keys(rules_.members[slot(group)]); }

QStringList InventoryModel::selection() const {
    QStringList paths = state_.selection.values();
    // QSet has no defined order, so sorting is what makes the result stable.
    paths.sort();
    return paths;
}

QString InventoryModel::selectedCountText() const {
    // Counts what the rules chose rather than state_.selection, which may still hold stale paths.
    return ui::selectedCountText(static_cast<int>(rules_.chosen.size()));
}

QString InventoryModel::reviewTitle() const {
    return reviewButtonTitle(static_cast<int>(rules_.chosen.size()));
}

QString InventoryModel::imagesButtonTitle() const {
    return ui::imagesButtonTitle(report_.dockerInventory ? imagesWithoutContainers(*report_.dockerInventory)
                                                         : 0);
}

bool InventoryModel::imagesButtonEnabled() const {
    return report_.dockerInventory && imagesWithoutContainers(*report_.dockerInventory) > 0 && !busy_;
}

// oldCaches_ dates from the last refresh(), so time passing alone does not enable the button;
// reviewBuildCache() asks the clock again.
bool InventoryModel::buildCacheButtonEnabled() const { return hasDockerInventory() && oldCaches_ && !busy_; }

QString InventoryModel::dockerNote() const { return fromUtf8(report_.dockerNote); }

QVariantList InventoryModel::dockerRows() const {
    QVariantList rows;
    for (const DockerStorageRow& row : report_.dockerRows) {
        const DockerRowTexts texts = dockerRowTexts(row);
        rows << QVariantMap{{QStringLiteral("name"), texts.name},
                            {QStringLiteral("activeText"), texts.activeText},
                            {QStringLiteral("size"), texts.size},
                            {QStringLiteral("reclaimableText"), texts.reclaimableText}};
    }
    return rows;
}

QVariantList InventoryModel::runtimes() const {
    QVariantList rows;
    for (const SimulatorRuntimeRow& runtime : report_.simulatorRuntimes) {
        const RuntimeRowTexts texts = runtimeRowTexts(runtime);
        rows << QVariantMap{{QStringLiteral("version"), texts.version},
                            {QStringLiteral("lastUsed"), texts.lastUsed},
                            {QStringLiteral("size"), texts.size}};
    }
    return rows;
}

QString InventoryModel::simulatorNote() const { return fromUtf8(report_.simulatorNote); }

void InventoryModel::analyze() {
    if (!scanner_ || isScanning_) return;
    (void)scanner_->analyzeStorage(false);
}

// One box changes one card: the rules run again for the bar, and only that
// card is redrawn, so a tick stays quick in a list of thousands.
void InventoryModel::setChecked(const QString& path, bool on) {
    if (busy_) return;
    // With repeated paths one selectable finding is enough: if the first at this path is not
    // selectable and the second is, the loop goes on and ends with true.
    bool selectable = false;
    for (std::size_t i = 0; i < findings_.size() && !selectable; ++i)
        selectable = selectable_[i] && findings_[i].key == path;
    QSet<QString> selection = switchCheck(state_.selection, path, selectable, on);
    // switchCheck() can leave the selection as it was, and then there is nothing to redraw or
    // announce.
    if (selection == state_.selection) return;
    state_.selection = std::move(selection);
    rules_ = evaluate(findings_, selectable_, state_);
    // The row is negative when the path has no card in the list, for instance in a closed group;
    // the selection and the rules have changed all the same.
    if (const int row = entries_.indexOfKey(path); row >= 0) {
        InventoryEntry entry = entries_.at(row);
        entry.checked = state_.selection.contains(path);
        entries_.setRow(entry);
    }
    emit changed();
}

void InventoryModel::selectRecommended() {
    if (busy_) return;
    // Starts from the current selection and the rules of the current filter; setSelection() then
    // rebuilds the list, as many cards may change at once.
    setSelection(withRecommendedOfFilter(state_.selection, findings_, selectable_, rules_));
}

void InventoryModel::clearSelection() {
    if (busy_) return;
    setSelection({});
}

void InventoryModel::review() {
    // reviewEnabled() is checked again because QML can call this whatever the button shows; it
    // also keeps an empty or busy-time review from being published.
    if (!scanner_ || !reviewEnabled()) return;
    std::vector<StorageFinding> chosen;
    std::set<std::string> paths;
    chosen.reserve(rules_.chosen.size());
    for (int index : rules_.chosen) {
        const StorageFinding& finding = *findings_[static_cast<std::size_t>(index)].finding;
        // Copied, since the vector is moved into the scanner while report_ has to keep its
        // findings.
        chosen.push_back(finding);
        // These paths are the preselection; being a set, it holds a path shared by two findings
        // once.
        paths.insert(finding.url);
    }
    scanner_->review(std::move(chosen), "Arquivos selecionados", std::move(paths));
}

void InventoryModel::setGroupExpanded(const QString& group, bool open) {
    const auto found = reviewGroupFromTitle(group.toStdString());
    // An unknown title is ignored, and so is a request for the state the group already has, which
    // spares a rebuild.
    if (!found || state_.expanded.contains(*found) == open) return;
    if (open)
        state_.expanded.insert(*found);
    else
        state_.expanded.erase(*found);
    refresh(false);
}

// The Docker reviews are published here, not through the scanner's review
// operation, so the busy rule of the buttons is checked again before.
void InventoryModel::reviewDockerImages() {
    // imagesButtonEnabled() also establishes that the inventory exists, which the dereference
    // below relies on.
    if (!scanner_ || !imagesButtonEnabled()) return;
    scanner_->setCleanupRequest(dockerImagesRequest(*report_.dockerInventory));
}

void InventoryModel::reviewBuildCache() {
    if (!scanner_ || busy_ || !report_.dockerInventory) return;
    // The clock is read once, so the check and the request judge the caches at the same moment;
    // with two readings a cache near the 24-hour limit could count as old in only one of them.
    const platform::Date now = options_.now();
    if (!hasOldCaches(*report_.dockerInventory, now)) return;
    scanner_->setCleanupRequest(dockerBuildCacheRequest(*report_.dockerInventory, now));
}

}  // namespace tidvane::ui
