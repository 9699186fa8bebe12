/*
 * Turns the scanner's map into what the screen binds to: one snapshot of texts and flags, a crumb
 * list, an item list and a ring chart. Scanner signals run the read methods, which derive
 * everything anew from currentNode() or the breadcrumbs. User actions go the other way, as
 * requests to the scanner, and their results come back through the same signals. Hover lives in
 * the ring model; the list only mirrors it through followHover().
 */
#include "ui/diskmap/disk_map_channel_view_model.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "model/formatting.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/components/symbol_table.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {

QString diskNodeSizeText(const DiskNode& node) {
    // The flag passed on is "incomplete", so isComplete is negated.
    return QString::fromStdString(describeMeasuredSize(node.sizeBytes, !node.isComplete));
}

double diskNodeShare(const DiskNode& child, const DiskNode& folder) {
    // Also keeps the division away from zero. A child of 30 bytes in a folder of 120 gives 0.25;
    // one of 150 in the same folder gives 1.25.
    if (folder.sizeBytes < 1) return 0;
    return static_cast<double>(child.sizeBytes) / static_cast<double>(folder.sizeBytes);
}

QVariant DiskMapCrumbListModel::roleData(const DiskMapCrumbRow& row, int role) const {
    switch (role) {
        case KeyRole: return row.key;
        case NameRole: return row.name;
        case SymbolRole: return row.symbol;
        case IsLastRole: return row.isLast;
        default: return {};
    }
}

// QML delegates bind to these strings, so renaming one here breaks them without a compile error.
QHash<int, QByteArray> DiskMapCrumbListModel::rowRoleNames() const {
    return {{KeyRole, "key"}, {NameRole, "name"}, {SymbolRole, "symbol"}, {IsLastRole, "isLast"}};
}

// Copies what a row needs out of the node, so rows stay valid after the scanner replaces its tree.
// The share is fixed here because the folder is not at hand when a role is read.
DiskMapItemRow DiskMapItemListModel::rowOf(const DiskNode& child, const DiskNode& folder, bool hovered) {
    return {
        .key = nodeKey(child.id),
        .name = QString::fromStdString(child.name),
        .sizeBytes = child.sizeBytes,
        .isComplete = child.isComplete,
        .isDirectory = child.isDirectory,
        .share = diskNodeShare(child, folder),
        .hovered = hovered,
    };
}

namespace {

// The same rule as diskNodeSizeText, but from the row's copied values.
QString sizeText(const DiskMapItemRow& row) {
    return QString::fromStdString(describeMeasuredSize(row.sizeBytes, !row.isComplete));
}

}  // namespace

QVariant DiskMapItemListModel::roleData(const DiskMapItemRow& row, int role) const {
    switch (role) {
        case KeyRole: return row.key;
        case NameRole: return row.name;
        case SizeTextRole: return sizeText(row);
        case IsDirectoryRole: return row.isDirectory;
        case SymbolRole:
            return fromUtf8(row.isDirectory ? symbolName("folder.fill") : symbolName("doc.fill"));
        case ShareRole: return row.share;
        case HoveredRole: return row.hovered;
        case SpokenTextRole: return spokenShareText(row.name, sizeText(row), row.share);
        default: return {};
    }
}

QHash<int, QByteArray> DiskMapItemListModel::rowRoleNames() const {
    return {{KeyRole, "key"},         {NameRole, "name"},   {SizeTextRole, "sizeText"}, {IsDirectoryRole, "isDirectory"},
            {SymbolRole, "symbol"},   {ShareRole, "share"}, {HoveredRole, "hovered"},
            {SpokenTextRole, "spokenText"}};
}

DiskMapChannelViewModel::DiskMapChannelViewModel(QObject* parent)
    : DiskMapChannelViewModel(appServices().scanner.data(), parent) {}

DiskMapChannelViewModel::DiskMapChannelViewModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner), crumbs_(this), items_(this), ring_(this) {
    // A click on the chart hands over the node itself, with no key lookup: an outer arc is a
    // grandchild, which childOf() would not find.
    ring_.onSelectNode = [this](const DiskNode& node) { drillDown(node); };
    connect(&ring_, &DiskMapRingChartModel::hoveredNodeChanged, this, &DiskMapChannelViewModel::followHover);
    if (scanner_) {
        using S = DiskScannerService;
        // Connected before the two below, so for one signal the snapshot is refreshed first, then
        // the list, the ring and the crumbs.
        for (auto signal : {&S::diskMapRootChanged, &S::diskMapBreadcrumbsChanged, &S::isScanningDiskMapChanged})
            connect(scanner_, signal, this, &DiskMapChannelViewModel::readState);
        // The folder on screen depends on both the root and the breadcrumbs. When both signals
        // arrive for one change, the id test in readNode() makes the second pass cheap.
        for (auto signal : {&S::diskMapRootChanged, &S::diskMapBreadcrumbsChanged}) {
            connect(scanner_, signal, this, &DiskMapChannelViewModel::readNode);
            connect(scanner_, signal, this, &DiskMapChannelViewModel::readCrumbs);
        }
    }
    // Signals tell only of later changes; these calls pick up a map the scanner already holds.
    readNode();
    readCrumbs();
    readState();
}

// The pointer holds only until the scanner changes its map, so use it within the call and keep the
// id instead, as shownNode_ does.
const DiskNode* DiskMapChannelViewModel::currentNode() const {
    if (!scanner_) return nullptr;
    if (!scanner_->diskMapBreadcrumbs().empty()) return &scanner_->diskMapBreadcrumbs().back();
    if (scanner_->diskMapRoot()) return &*scanner_->diskMapRoot();
    return nullptr;
}

void DiskMapChannelViewModel::readState() {
    const DiskNode* node = currentNode();
    const bool mapping = scanner_ && scanner_->isScanningDiskMap();

    State next;
    // A running map wins over a folder already there, yet the texts below are still filled from
    // that folder.
    next.content = mapping ? Mapping : node ? Map : Nothing;
    if (node) next.badge = diskNodeSizeText(*node);
    next.actionTitle = mapping ? QStringLiteral("Mapeando...") : QStringLiteral("Remapear Pasta Pessoal");
    if (node) {
        next.listTitle = QStringLiteral("Itens dentro de \"%1\"").arg(QString::fromStdString(node->name));
        // A plain count, without grouping.
        next.itemCountText = amountOf(static_cast<qint64>(node->children.size()), {"maior item", "maiores itens"});
        next.emptyTitle = node->isComplete ? QStringLiteral("Pasta verificada vazia")
                                           : QStringLiteral("Não foi possível verificar esta pasta");
        next.partial = !node->isComplete;
        for (const std::string& issue : node->issues) next.issues << QString::fromStdString(issue);
    }
    // All properties share one notify signal, so an unchanged snapshot must not emit it.
    if (next == state_) return;
    state_ = std::move(next);
    emit stateChanged();
}

void DiskMapChannelViewModel::readNode() {
    const DiskNode* node = currentNode();
    // No folder gives an empty id, which equals the initial shownNode_: without a map the first
    // call changes nothing, while losing a folder later clears the list and the ring.
    const std::optional<platform::Uuid> id = node ? std::optional(node->id) : std::nullopt;
    // Every map makes new nodes with new ids: the same id is the same folder
    // in the same state, and the list stays as it is.
    if (id == shownNode_) return;
    shownNode_ = id;
    // A node hovered in the folder that was on screen is not on screen any more.
    ring_.setHoveredNode(std::nullopt);
    // Needed even if the ring's signal has already led followHover() to empty it: the new rows all
    // start unhovered, and the key must agree.
    hoveredKey_.clear();
    std::vector<DiskMapItemRow> rows;
    if (node) {
        rows.reserve(node->children.size());
        for (const DiskNode& child : node->children) rows.push_back(DiskMapItemListModel::rowOf(child, *node, false));
        ring_.setRootNode(*node);
    } else {
        // An empty node takes the old folder off the chart.
        ring_.setRootNode(DiskNode{});
    }
    items_.replace(std::move(rows));
}

void DiskMapChannelViewModel::readCrumbs() {
    std::vector<DiskMapCrumbRow> rows;
    if (scanner_) {
        const std::vector<DiskNode>& breadcrumbs = scanner_->diskMapBreadcrumbs();
        rows.reserve(breadcrumbs.size());
        // With three crumbs, index 0 gets the house and index 2 is last, since 2 + 1 == 3; a
        // single crumb is both.
        for (std::size_t i = 0; i < breadcrumbs.size(); ++i) {
            rows.push_back({
                .key = nodeKey(breadcrumbs[i].id),
                .name = QString::fromStdString(breadcrumbs[i].name),
                // The first crumb is the map's starting point, whichever folder it is.
                .symbol = fromUtf8(i == 0 ? symbolName("house.fill") : symbolName("folder.fill")),
                .isLast = i + 1 == breadcrumbs.size(),
            });
        }
    }
    crumbs_.update(std::move(rows));
}

// Runs for a hover from either side, the chart or a row.
void DiskMapChannelViewModel::followHover() {
    const std::optional<DiskNode>& hovered = ring_.hoveredNode();
    const QString key = hovered ? nodeKey(hovered->id) : QString();
    if (key == hoveredKey_) return;
    const DiskNode* node = currentNode();
    auto mark = [&](const QString& rowKey, bool on) {
        if (rowKey.isEmpty() || !node) return;
        const int row = items_.indexOfKey(rowKey);
        // An outer arc's node has no row in this list; its key is still remembered, but nothing is
        // marked.
        if (row < 0) return;
        DiskMapItemRow changed = items_.at(row);
        changed.hovered = on;
        items_.setRow(changed);
    };
    // The old row must be unmarked before its key is overwritten. Going from A to nothing, the
    // second call returns at once on the empty key.
    mark(hoveredKey_, false);
    hoveredKey_ = key;
    mark(hoveredKey_, true);
}

// Searches direct children only; a key that does not parse as an id gives null, like an unknown
// one.
const DiskNode* DiskMapChannelViewModel::childOf(const QString& key) const {
    const DiskNode* node = currentNode();
    const std::optional<platform::Uuid> id = platform::Uuid::parse(key.toStdString());
    if (!node || !id) return nullptr;
    const auto found = std::find_if(node->children.begin(), node->children.end(),
                                    [&](const DiskNode& child) { return child.id == *id; });
    return found == node->children.end() ? nullptr : &*found;
}

void DiskMapChannelViewModel::appear() {
    // A first map still running may have no root yet, hence the separate scanning test.
    if (!scanner_ || scanner_->diskMapRoot() || scanner_->isScanningDiskMap()) return;
    // The map runs on; its result arrives through the scanner's signals.
    (void)scanner_->scanDiskMap();
}

void DiskMapChannelViewModel::remapHome() {
    if (!scanner_) return;
    (void)scanner_->scanDiskMap();
}

void DiskMapChannelViewModel::chooseFolder() {
    Workspace* workspace = Workspace::instance();
    if (!scanner_ || !workspace || isMapping()) return;
    workspace->chooseFolders(QStringLiteral("Mapear no Mapa do Disco"), false,
                             [scanner = scanner_](const QStringList& paths) {
                                 // The callback holds its own guarded pointer to the scanner and
                                 // not `this`, so it does not depend on the view model still
                                 // existing when the chooser answers. An empty list means
                                 // cancelled.
                                 if (!scanner || paths.isEmpty()) return;
                                 (void)scanner->scanDiskMap(paths.first().toStdString());
                             });
}

void DiskMapChannelViewModel::openCrumb(int index) {
    // The scanner refuses an index out of range and any jump while a map runs.
    if (scanner_) scanner_->navigateDiskMapBreadcrumb(index);
}

void DiskMapChannelViewModel::openItem(const QString& key) {
    if (const DiskNode* child = childOf(key)) drillDown(*child);
}

// Both ways into a folder, a list row and a chart arc, meet here.
void DiskMapChannelViewModel::drillDown(const DiskNode& node) {
    // A file does nothing; the scanner refuses a folder while it is busy.
    if (!scanner_ || !node.isDirectory) return;
    (void)scanner_->drillDownDiskMap(node);
}

void DiskMapChannelViewModel::revealItem(const QString& key) {
    const DiskNode* child = childOf(key);
    Workspace* workspace = Workspace::instance();
    if (!child || !workspace) return;
    workspace->reveal(QString::fromStdString(child->url));
}

// Sets only the ring's hover; the row is marked when the ring's signal reaches followHover(), so
// list and chart follow one source. An unknown key leaves the present hover alone.
void DiskMapChannelViewModel::hoverItem(const QString& key) {
    const DiskNode* child = childOf(key);
    if (!child) return;
    ring_.setHoveredNode(*child);
}

void DiskMapChannelViewModel::leaveItem() { ring_.setHoveredNode(std::nullopt); }

}  // namespace tidvane::ui
