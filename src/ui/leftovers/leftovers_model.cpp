/*
 * Mirrors the scanner's orphaned leftover groups for QML and passes ticks, scans and reviews back
 * to it. Scanner signals lead to the read methods, which rebuild rows or refresh cached values and
 * signal what changed. Ticks are checked against the scanner's current groups, not the rows on
 * screen, and are not stored here first.
 */
#include "ui/leftovers/leftovers_model.h"

#include <QSet>

#include <algorithm>

#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

LeftoversModel::LeftoversModel(QObject* parent) : LeftoversModel(appServices().scanner.data(), parent) {}

// selectedBytes_ starts at -1, a total no real selection has, so the first readSelection gets past
// its comparison and fills the badge and review title even when there is no scanner and both sums
// are 0.
LeftoversModel::LeftoversModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner) {
    connect(&groups_, &LeftoverGroupList::countChanged, this, &LeftoversModel::readContent);
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::leftoverGroupsChanged, this, &LeftoversModel::readList);
        connect(scanner_, &S::leftoverGroupChanged, this, &LeftoversModel::readGroup);
        connect(scanner_, &S::isScanningLeftoversChanged, this, &LeftoversModel::readScanning);
        readList();
        readScanning();
    }
    readSelection();
    readContent();
}

QString LeftoversModel::actionTitle() const {
    return isScanning_ ? QStringLiteral("Verificando...") : QStringLiteral("Verificar de novo");
}

// A scan that found no group leaves the list empty, so the next time the screen is shown another
// one starts.
void LeftoversModel::appeared() {
    if (!scanner_ || !scanner_->leftoverGroups().empty() || scanner_->isScanningLeftovers()) return;
    rescan();
}

void LeftoversModel::rescan() {
    if (!scanner_ || scanner_->isScanningLeftovers()) return;
    // The task runs on; its result arrives through the list's signal.
    (void)scanner_->scanAppsAndLeftovers();
}

void LeftoversModel::setSelected(const QString& groupId, bool selected) {
    if (!scanner_) return;
    const auto id = platform::Uuid::parse(groupId.toStdString());
    if (!id) return;
    const auto& groups = scanner_->leftoverGroups();
    const auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.id == *id; });
    // An id that is no longer in the list is ignored, as a row on screen may outlive its group.
    // Only ticking needs canSelect; unticking goes through for a held back group too.
    if (group == groups.end() || (selected && !LeftoverGroupRow::from(*group).canSelect)) return;
    scanner_->setLeftoverGroupSelected(*id, selected);
}

void LeftoversModel::setEveryGroup(bool selected) {
    if (!scanner_) return;
    // By position, from the first to the last group counted at the start;
    // a group the review would not take whole is never ticked.
    const std::size_t count = scanner_->leftoverGroups().size();
    // Size and group are read again on each turn, because the call below changes the scanner's
    // list and its signals may run other code. If 5 groups were counted and 3 remain, the loop
    // ends at i = 3.
    for (std::size_t i = 0; i < count && i < scanner_->leftoverGroups().size(); ++i) {
        const auto& group = scanner_->leftoverGroups()[i];
        if (selected && !LeftoverGroupRow::from(group).canSelect) continue;
        scanner_->setLeftoverGroupSelected(group.id, selected);
    }
}

void LeftoversModel::review() {
    if (!scanner_) return;
    // Its answer is always 0; the review it publishes opens the review sheet.
    (void)scanner_->cleanSelectedLeftovers();
}

// Rebuilds the rows and the issues in the same pass, so both describe the same groups. It needs a
// scanner, which its two callers, the constructor's guarded block and the scanner's signal,
// ensure.
void LeftoversModel::readList() {
    const auto& groups = scanner_->leftoverGroups();
    std::vector<LeftoverGroupRow> rows;
    rows.reserve(groups.size());
    QStringList issues;
    for (const auto& group : groups) {
        rows.push_back(LeftoverGroupRow::from(group));
        for (const auto& file : group.files)
            for (const auto& issue : file.sizeIssues) issues << QString::fromStdString(issue);
    }
    // A scan's result shares no group with the list before it: one reset.
    QSet<QString> before;
    for (const auto& row : groups_.rows()) before.insert(row.key);
    // Any key in common means the same groups were edited, so update is used and not a reset. A
    // list that became empty shares none and is replaced.
    const bool shared =
        std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return before.contains(row.key); });
    if (shared) {
        groups_.update(std::move(rows));
    } else {
        groups_.replace(std::move(rows));
    }
    if (issues != issues_) {
        issues_ = std::move(issues);
        emit issuesChanged();
    }
    readSelection();
}

// The whole row is built anew from the scanner's group, then the sums are read, since a tick
// changes the selected total. An index out of range is ignored.
void LeftoversModel::readGroup(int index) {
    const auto& groups = scanner_->leftoverGroups();
    if (index < 0 || index >= static_cast<int>(groups.size())) return;
    groups_.setRow(LeftoverGroupRow::from(groups[static_cast<std::size_t>(index)]));
    readSelection();
}

void LeftoversModel::readScanning() {
    const bool scanning = scanner_->isScanningLeftovers();
    if (scanning != isScanning_) {
        isScanning_ = scanning;
        emit scanningChanged();
    }
    // Runs after isScanning_ is set, because the content state is derived from it.
    readContent();
}

void LeftoversModel::readSelection() {
    const std::int64_t selected = scanner_ ? scanner_->selectedLeftoversBytes() : 0;
    const std::int64_t total = scanner_ ? scanner_->totalLeftoversBytes() : 0;
    const QString selectedText = byteText(selected);
    const QString badge = selectedText + QStringLiteral(" / ") + byteText(total);
    // Bytes are compared as well as the text: going from 0 to a few bytes may round to the same
    // badge, yet reviewEnabled has to change.
    if (selected == selectedBytes_ && badge == badgeText_) return;
    selectedBytes_ = selected;
    badgeText_ = badge;
    reviewTitle_ = QStringLiteral("Revisar seleção (%1)").arg(selectedText);
    emit selectionChanged();
}

void LeftoversModel::readContent() {
    const Content content = isScanning_           ? Content::Busy
                            : groups_.count() > 0 ? Content::List
                                                  : Content::Empty;
    // Kept apart from content because Busy hides it: when groups arrive during a scan, content
    // stays Busy while hasGroups turns true, and contentChanged must still go out.
    const bool hasGroups = groups_.count() > 0;
    if (content == content_ && hasGroups == hasGroups_) return;
    content_ = content;
    hasGroups_ = hasGroups;
    emit contentChanged();
}

}  // namespace tidvane::ui
