/*
 * Feeds the developer screen from the scanner's storage report and the guardian's exclusions. A
 * report becomes items_, evaluate turns these and the user's state_ into rules_, and refresh
 * writes the result out twice: as groups with nested row models and as one flat list of headers
 * and rows. User actions change state_ and then rebuild the lists through refresh. Index lists in
 * rules_ are positions in items_, and items_ point into report_, so the three have to be replaced
 * together. busy_ follows the scanner and disables the check boxes while it scans or cleans.
 */
#include "dev_junk_model.h"

#include "platform/file_ops.h"
#include "platform/paths.h"
#include "services/guardian/storage_guardian.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/group_check_state.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {

// ---- list models ----

QVariant DevJunkRowListModel::rowData(const DevRowItem& row, int role) {
    // Shared with the flat entry list, which passes in its own rows; a role not handled here gives
    // an invalid QVariant.
    switch (role) {
        case KeyRole:
            return row.key;
        case TitleRole:
            return row.title;
        case ReasonRole:
            return row.reason;
        case PathTextRole:
            return row.pathText;
        case SizeTextRole:
            return row.sizeText;
        case BadgeTextRole:
            return row.badgeText;
        case BadgeColorRole:
            return row.badgeColor;
        case InactivityTextRole:
            return row.inactivityText;
        case GroupColorRole:
            return row.color;
        case ShareRole:
            return row.share;
        case SelectableRole:
            return row.selectable;
        case CheckedRole:
            return row.checked;
        case CheckEnabledRole:
            return row.checkEnabled;
        case IsLastRole:
            return row.isLast;
        case RowOpacityRole:
            return row.selectable ? 1.0 : 0.65;
        case MenuEntriesRole:
            return row.menu;
        default:
            return {};
    }
}

QHash<int, QByteArray> DevJunkRowListModel::rowRoleNames() const {
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {ReasonRole, "reason"},
            {PathTextRole, "pathText"},
            {SizeTextRole, "sizeText"},
            {BadgeTextRole, "badgeText"},
            {BadgeColorRole, "badgeColor"},
            {InactivityTextRole, "inactivityText"},
            {GroupColorRole, "groupColor"},
            {ShareRole, "share"},
            {SelectableRole, "selectable"},
            {CheckedRole, "checked"},
            {CheckEnabledRole, "checkEnabled"},
            {IsLastRole, "isLast"},
            {RowOpacityRole, "rowOpacity"},
            {MenuEntriesRole, "menuEntries"}};
}

QVariant DevJunkGroupListModel::roleData(const DevGroupItem& row, int role) const {
    switch (role) {
        case KeyRole:
            return row.key;
        case TitleRole:
            return row.title;
        case SubtitleRole:
            return row.subtitle;
        case SymbolRole:
            return row.symbol;
        case GroupColorRole:
            return row.color;
        case TotalTextRole:
            return row.totalText;
        case CountTextRole:
            return row.countText;
        case CountHighlightedRole:
            return row.countHighlighted;
        case CheckStateRole:
            return row.checkState;
        case CheckEnabledRole:
            return row.checkEnabled;
        case IsOpenRole:
            return row.isOpen;
        case RowCountRole:
            return row.rowCount;
        case RowsRole:
            // Hands QML a pointer to the group's own row model, owned by DevJunkModel in rows_;
            // refresh changes the contents of that object and does not replace it.
            return QVariant::fromValue(row.rows);
        case HintRole:
            return row.isOpen ? QStringLiteral("Recolher o grupo") : QStringLiteral("Expandir o grupo");
        default:
            return {};
    }
}

QHash<int, QByteArray> DevJunkGroupListModel::rowRoleNames() const {
    return {{KeyRole, "key"},
            {TitleRole, "title"},
            {SubtitleRole, "subtitle"},
            {SymbolRole, "symbol"},
            {GroupColorRole, "groupColor"},
            {TotalTextRole, "totalText"},
            {CountTextRole, "countText"},
            {CountHighlightedRole, "countHighlighted"},
            {CheckStateRole, "checkState"},
            {CheckEnabledRole, "checkEnabled"},
            {IsOpenRole, "isOpen"},
            {RowCountRole, "rowCount"},
            {RowsRole, "rows"},
            {HintRole, "hint"}};
}

QString DevJunkEntryListModel::keyOf(const DevListEntry& entry) const {
    // A finding's key is its path, which starts with "/": no header's key.
    return entry.isHeader ? QStringLiteral("group:") + entry.groupKey : entry.row.key;
}

// An entry is either a header or a row, and refresh leaves the unused half at its defaults. Roles
// that both halves have, such as the key and the title, look at isHeader; header-only roles read
// the group directly and so give default values for a row.
QVariant DevJunkEntryListModel::roleData(const DevListEntry& entry, int role) const {
    const DevGroupItem& group = entry.group;
    switch (role) {
        case IsHeaderRole:
            return entry.isHeader;
        case GroupKeyRole:
            return entry.groupKey;
        case EndsGroupRole:
            return entry.endsGroup;
        case KeyRole:
            if (entry.isHeader) return group.key;
            break;
        case TitleRole:
            if (entry.isHeader) return group.title;
            break;
        case GroupColorRole:
            if (entry.isHeader) return group.color;
            break;
        case CheckEnabledRole:
            if (entry.isHeader) return group.checkEnabled;
            break;
        case SubtitleRole:
            return group.subtitle;
        case SymbolRole:
            return group.symbol;
        case TotalTextRole:
            return group.totalText;
        case CountTextRole:
            return group.countText;
        case CountHighlightedRole:
            return group.countHighlighted;
        case CheckStateRole:
            return group.checkState;
        case IsOpenRole:
            return group.isOpen;
        case HintRole:
            return group.isOpen ? QStringLiteral("Recolher o grupo") : QStringLiteral("Expandir o grupo");
        default:
            break;
    }
    // Reached through break by a row entry's shared roles, and through default by the row-only
    // roles. The bound keeps roles above the row model's last one from being passed to rowData.
    return role <= DevJunkRowListModel::LastRole ? DevJunkRowListModel::rowData(entry.row, role) : QVariant();
}

QHash<int, QByteArray> DevJunkEntryListModel::rowRoleNames() const {
    return {{IsHeaderRole, "isHeader"},
            {GroupKeyRole, "groupKey"},
            {EndsGroupRole, "endsGroup"},
            {KeyRole, "key"},
            {TitleRole, "title"},
            {GroupColorRole, "groupColor"},
            {CheckEnabledRole, "checkEnabled"},
            {ReasonRole, "reason"},
            {PathTextRole, "pathText"},
            {SizeTextRole, "sizeText"},
            {BadgeTextRole, "badgeText"},
            {BadgeColorRole, "badgeColor"},
            {InactivityTextRole, "inactivityText"},
            {ShareRole, "share"},
            {SelectableRole, "selectable"},
            {CheckedRole, "checked"},
            {IsLastRole, "isLast"},
            {RowOpacityRole, "rowOpacity"},
            {MenuEntriesRole, "menuEntries"},
            {SubtitleRole, "subtitle"},
            {SymbolRole, "symbol"},
            {TotalTextRole, "totalText"},
            {CountTextRole, "countText"},
            {CountHighlightedRole, "countHighlighted"},
            {CheckStateRole, "checkState"},
            {IsOpenRole, "isOpen"},
            {HintRole, "hint"}};
}

// ---- the view model ----

DevJunkModel::DevJunkModel(QObject* parent)
    : DevJunkModel(appServices().scanner.data(), appServices().guardian.data(), {}, parent) {}

// Null services are accepted: without a scanner the model starts from an empty report, and without
// a guardian no exclusion signals are connected. busy_ and the report are set before the closing
// refresh because the check boxes and the lists are computed from them.
DevJunkModel::DevJunkModel(DiskScannerService* scanner, StorageGuardian* guardian, Options options,
                           QObject* parent)
    : QObject(parent),
      scanner_(scanner),
      guardian_(guardian),
      options_(std::move(options)),
      groups_(std::make_unique<DevJunkGroupListModel>()),
      entries_(std::make_unique<DevJunkEntryListModel>()),
      simulators_(std::make_unique<DevSimulatorListModel>()),
      devices_(std::make_unique<DevDeviceListModel>()) {
    if (options_.home.empty()) options_.home = platform::homeDirectory();
    // Functions given in the options are kept and the platform's fill in only where none was
    // given, so a caller can fix the clock and the file dates.
    if (!options_.modified)
        options_.modified = [](const std::string& path) { return platform::modificationDate(path); };
    if (!options_.now) options_.now = [] { return platform::now(); };
    // Filled up front, as refresh uses each slot without a null check.
    for (auto& rows : rows_) rows = std::make_unique<DevJunkRowListModel>();

    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::storageReportChanged, this, &DevJunkModel::readReport);
        // Slots run in the order they were connected, so refresh renews rules_ before readPlan
        // runs.
        connect(scanner_, &S::cleanupPreferencesChanged, this, &DevJunkModel::refresh);
        connect(scanner_, &S::cleanupPreferencesChanged, this, &DevJunkModel::readPlan);
        connect(scanner_, &S::isScanningJunkChanged, this, &DevJunkModel::readBusy);
        connect(scanner_, &S::isCleaningJunkChanged, this, &DevJunkModel::readBusy);
        connect(scanner_, &S::lastScanDurationSecondsChanged, this, &DevJunkModel::frameChanged);
        connect(scanner_, &S::cleanupProgressChanged, this, &DevJunkModel::frameChanged);
        busy_ = scanner_->isScanningJunk() || scanner_->isCleaningJunk();
    }
    if (guardian_) {
        connect(guardian_, &StorageGuardian::excludedPathsChanged, this, &DevJunkModel::refresh);
        // Both move findings in and out of the plan's tiers.
        connect(guardian_, &StorageGuardian::excludedPathsChanged, this, &DevJunkModel::readPlan);
        connect(guardian_, &StorageGuardian::idleDaysChanged, this, &DevJunkModel::readPlan);
    }
    cacheAging_.setSingleShot(true);
    connect(&cacheAging_, &QTimer::timeout, this, &DevJunkModel::readPanel);
    takeReport(scanner_ ? scanner_->storageReport() : StorageReport{}, false);
    showPanel();
    refresh();
}

DevJunkModel::~DevJunkModel() = default;

// Replaces report, items and rules, then the data of the panel and the plan, and leaves the
// announcing to its callers: the constructor and readReport both go on to showPanel and refresh.
void DevJunkModel::takeReport(StorageReport report, bool newAnalysis) {
    report_ = std::move(report);
    // Has to follow the move, because the items point at findings inside report_.
    items_ = developerFindings(report_.findings, options_.home, options_.modified);
    rules_ = evaluate(items_, state_, options_.now());
    if (newAnalysis) {
        // keepAvailable needs the rules of the new items to tell which keys survive. The selection
        // it returns is part of the state passed to evaluate, hence the second pass.
        state_.selection = keepAvailable(state_.selection, items_, rules_);
        rules_ = evaluate(items_, state_, options_.now());
    }
    takePanel();
    takePlan();
}

void DevJunkModel::readReport() {
    // A new analysis keeps only what is still available; the same analysis
    // published again (a cleanup's changes) leaves the selection alone.
    const bool newAnalysis = scanner_->storageReport().scannedAt != report_.scannedAt;
    // The items (which point into the report) and every index list into them
    // are replaced together before the first signal: a slot that reads the
    // header or a tile meanwhile would otherwise pair the new items with
    // indexes into the old ones, or read findings the report no longer holds.
    takeReport(scanner_->storageReport(), newAnalysis);
    // Sent for each new analysis, also when every selected key survived.
    if (newAnalysis) emit selectionChanged();
    showPanel();
    refresh();
}

void DevJunkModel::readBusy() {
    const bool busy = scanner_ && (scanner_->isScanningJunk() || scanner_->isCleaningJunk());
    // Going straight from scanning to cleaning keeps the flag at true, so no check box changes and
    // the lists need no rebuild.
    if (busy == busy_) {
        // From analysing to cleaning the header still changes.
        emit frameChanged();
        return;
    }
    busy_ = busy;
    emit busyChanged();
    // checkEnabled of rows and headers depends on busy_, so both lists are rebuilt; refresh also
    // emits frameChanged.
    refresh();
    emit panelChanged();
}

// Rebuilds both lists from the present state, in the order groupsBySize gives. With 3 findings in
// a group, 2 of them selectable and 1 of these checked, headerCount gets 1, 2 and 3; an open group
// then puts 4 entries into the flat list, a closed one only its header. The signals follow once
// both lists are updated, so a handler finds them in step with rules_.
void DevJunkModel::refresh() {
    // One reading of the clock for the whole pass, so the rules and the inactivity texts are
    // judged at the same moment.
    const platform::Date now = options_.now();
    rules_ = evaluate(items_, state_, now);
    std::vector<DevGroupItem> groups;
    std::vector<DevListEntry> entries;
    for (DeveloperJunkGroup group : rules_.groupsBySize) {
        // Holds positions in items_; selectable and tiers in rules_ are indexed by the same
        // positions, not by the place within the group.
        const auto& indexes = rules_.rows[slot(group)];
        const DevGroupLook& groupLook = look(group);
        std::vector<DevRowItem> rows;
        rows.reserve(indexes.size());
        int selectableCount = 0;
        int marked = 0;
        for (int index : indexes) {
            const auto i = static_cast<std::size_t>(index);
            const DevFinding& item = items_[i];
            const StorageFinding& finding = *item.finding;
            const bool selectable = rules_.selectable[i];
            const bool checked = state_.selection.contains(item.key);
            if (selectable) {
                ++selectableCount;
                // A checked item that is not selectable is left out, so marked cannot exceed
                // selectableCount in the header's count and check state.
                if (checked) ++marked;
            }
            const DevBadge rowBadge = badge(finding, rules_.tiers[i], selectable);
            // The share is measured against groupTotal, while the header's total below shows
            // selectableBytes: two separate sums.
            rows.push_back(
                {.key = item.key,
                 .title = item.title,
                 .reason = item.reason,
                 .pathText = homeRelativePath(item.key, fromUtf8(options_.home)),
                 .sizeText = sizeText(finding.measurement),
                 .badgeText = rowBadge.text,
                 .badgeColor = rowBadge.color,
                 .inactivityText = inactivityBadge(
                                       finding, [&item](const std::string&) { return item.modified; }, now)
                                       .value_or(QString()),
                 .color = fromUtf8(groupLook.color),
                 .share = share(finding.measurement.allocatedBytes, rules_.groupTotal[slot(group)]),
                 .selectable = selectable,
                 .checked = checked,
                 .checkEnabled = selectable && !busy_,
                 .isLast = false,
                 .menu = contextMenu(finding)});
        }
        if (!rows.empty()) rows.back().isLast = true;
        const bool open = rules_.open[slot(group)];
        // The loop also runs for a closed group because its header needs the counts; the rows
        // themselves are dropped here.
        if (!open) rows.clear();
        if (indexes.empty()) {
            // Empties the group's model, which may still hold rows from the previous pass.
            rows_[slot(group)]->update({});
            continue;  // the layout skips groups without rows
        }
        const DevHeaderCount count = headerCount(marked, selectableCount, static_cast<int>(indexes.size()));
        groups.push_back({.key = fromUtf8(groupLook.title),
                          .title = fromUtf8(groupLook.title),
                          .subtitle = fromUtf8(groupLook.subtitle),
                          .symbol = fromUtf8(groupLook.symbol),
                          .color = fromUtf8(groupLook.color),
                          .totalText = byteText(rules_.selectableBytes[slot(group)]),
                          .countText = count.text,
                          .countHighlighted = count.highlighted,
                          .checkState = groupCheckState(marked, selectableCount),
                          .checkEnabled = selectableCount > 0 && !busy_,
                          .isOpen = open,
                          .rowCount = static_cast<int>(indexes.size()),
                          .rows = rows_[slot(group)].get()});
        // A closed group's header has no rows below it and so ends the group itself.
        entries.push_back({.isHeader = true,
                           .groupKey = groups.back().key,
                           .endsGroup = rows.empty(),
                           .group = groups.back(),
                           .row = {}});
        // The rows are copied here before the move below hands them to the group's own model.
        for (const DevRowItem& row : rows)
            entries.push_back({.isHeader = false,
                               .groupKey = groups.back().key,
                               .endsGroup = row.isLast,
                               .group = {},
                               .row = row});
        rows_[slot(group)]->update(std::move(rows));
    }
    groups_->update(std::move(groups));
    entries_->update(std::move(entries));
    emit rulesChanged();
    emit frameChanged();
}

// The common end of the user's selection changes. An equal set stops here without a signal or a
// rebuild; otherwise the signal goes out before refresh, so a handler sees the new selection while
// the lists are not yet rebuilt.
void DevJunkModel::setSelection(QSet<QString> selection) {
    if (selection == state_.selection) return;
    state_.selection = std::move(selection);
    emit selectionChanged();
    refresh();
}

QStringList DevJunkModel::keys(const std::vector<int>& indexes) const {
    QStringList result;
    result.reserve(static_cast<qsizetype>(indexes.size()));
    for (int index : indexes) result << items_[static_cast<std::size_t>(index)].key;
    return result;
}

// An unknown title gives nullopt, which the setters take as nothing to do and isOpen as closed.
std::optional<DeveloperJunkGroup> DevJunkModel::groupOf(const QString& title) const {
    return developerJunkGroupFromTitle(title.toStdString());
}

DevJunkRowListModel* DevJunkModel::rowModel(DeveloperJunkGroup group) const {
    return rows_[slot(group)].get();
}

void DevJunkModel::setSearch(const QString& search) {
    if (search == state_.search) return;
    state_.search = search;
    state_.collapsed.clear();  // a new search opens every group again
    emit searchChanged();
    refresh();
}

// Unlike a new search or pill, this leaves collapsed groups collapsed.
void DevJunkModel::setShowBlocked(bool shown) {
    if (shown == state_.showBlocked) return;
    state_.showBlocked = shown;
    emit showBlockedChanged();
    refresh();
}

void DevJunkModel::setActiveFilter(const QString& pill) {
    const auto chosenPill = devFilterPillFromLabel(pill);
    // A label that matches no pill is ignored and the current filter stays.
    if (!chosenPill || *chosenPill == state_.activeFilter) return;
    state_.activeFilter = *chosenPill;
    state_.collapsed.clear();  // a new pill opens every group again
    emit activeFilterChanged();
    refresh();
    emit panelChanged();  // the panel is placed under some pills only
}

QStringList DevJunkModel::pills() const {
    QStringList labels;
    for (DevFilterPill pill : allDevFilterPills()) labels << label(pill);
    return labels;
}

QStringList DevJunkModel::groupsBySize() const {
    QStringList titles;
    for (DeveloperJunkGroup group : rules_.groupsBySize) titles << fromUtf8(title(group));
    return titles;
}

QStringList DevJunkModel::selection() const {
    // A QSet has no stable order; sorting gives equal selections equal lists.
    QStringList keys = state_.selection.values();
    keys.sort();
    return keys;
}

bool DevJunkModel::isOpen(const QString& group) const {
    const auto found = groupOf(group);
    // Asks the evaluated rules, not state_.expanded, since a search or a pill can open a group the
    // user did not expand.
    return found && rules_.open[slot(*found)];
}

void DevJunkModel::setGroupOpen(const QString& group, bool open) {
    const auto found = groupOf(group);
    if (!found) return;
    // A header that offers to close its group closes it, also when a search
    // or a pill opened every group.
    if (open) {
        // Each branch adds to one set and removes from the other, so the group does not end up in
        // both.
        state_.expanded.insert(*found);
        state_.collapsed.erase(*found);
    } else {
        state_.expanded.erase(*found);
        state_.collapsed.insert(*found);
    }
    refresh();
}

void DevJunkModel::toggleAllGroups() {
    const auto all = allDeveloperJunkGroups();
    // Opens all groups only when none is in expanded; a single one there makes the call close all.
    // With 1 group expanded, the first call closes everything and the second opens everything.
    // Closing also fills collapsed, because emptying expanded alone would not close groups that a
    // search or a pill opened.
    if (state_.expanded.empty()) {
        state_.expanded = {all.begin(), all.end()};
        state_.collapsed.clear();
    } else {
        state_.expanded.clear();
        state_.collapsed = {all.begin(), all.end()};
    }
    refresh();
}

void DevJunkModel::setGroupChecked(const QString& group, bool on) {
    const auto found = groupOf(group);
    if (!found || busy_) return;
    QStringList keys;
    // rules_.rows lists a closed group's items as well, so its header also switches rows that are
    // not on display; items that cannot be selected are left out.
    for (int index : rules_.rows[slot(*found)])
        if (rules_.selectable[static_cast<std::size_t>(index)])
            keys << items_[static_cast<std::size_t>(index)].key;
    setSelection(switchHeader(state_.selection, keys, on));
}

void DevJunkModel::setRowChecked(const QString& key, bool on) {
    if (busy_) return;
    // Stays false for a key that is not among the available items, and switchRow is told so.
    bool selectable = false;
    for (int index : rules_.available)
        if (items_[static_cast<std::size_t>(index)].key == key) selectable = true;
    setSelection(switchRow(state_.selection, key, selectable, on));
}

// Adds to the selection and removes nothing, so marks set by hand stay.
void DevJunkModel::markRecommended() {
    QSet<QString> selection = state_.selection;
    for (const QString& key : safeAvailable()) selection.insert(key);
    setSelection(std::move(selection));
}

// Replaces the selection instead of adding to it: keys that are not available drop out.
void DevJunkModel::markAvailable() {
    const QStringList keys = available();
    setSelection(QSet<QString>(keys.begin(), keys.end()));
}

void DevJunkModel::markVisible() {
    QSet<QString> selection = state_.selection;
    // visible can also hold items that cannot be selected, hence the test.
    for (int index : rules_.visible)
        if (rules_.selectable[static_cast<std::size_t>(index)])
            selection.insert(items_[static_cast<std::size_t>(index)].key);
    setSelection(std::move(selection));
}

void DevJunkModel::clearSelection() { setSelection({}); }

void DevJunkModel::protect(const QString& folder) {
    if (!guardian_ || folder.isEmpty()) return;
    guardian_->protect(folder.toStdString());
    // Evaluated again so that keepAvailable works from rules made after the folder was protected.
    rules_ = evaluate(items_, state_, options_.now());
    setSelection(keepAvailable(state_.selection, items_, rules_));
    // setSelection skips its own refresh when no key was dropped, yet the rows may still need new
    // badges and check boxes.
    refresh();
}

void DevJunkModel::reveal(const QString& path) {
    // Without a workspace the request is dropped.
    if (Workspace* workspace = Workspace::instance()) workspace->reveal(path);
}

}  // namespace tidvane::ui
