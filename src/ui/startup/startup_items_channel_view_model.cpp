/*
 * Turns the scanner's startup items into list rows, chips and header texts, and passes the
 * buttons' actions back to the scanner. Scanner signals lead to `readAgents` or `readAgent`, which
 * fill the list model with the items of the chosen scope, and then to `readState`, which counts
 * over all items and emits one signal if anything differs. Rows must be read before the state,
 * because the state looks at the row count. Actions carry only a row's key; `listed` finds the
 * scanner's present item for it.
 */
#include "ui/startup/startup_items_channel_view_model.h"

#include <algorithm>

#include <QVariantMap>

#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {

QString StartupAgentListModel::keyOf(const StartupAgentItem& item) {
    // No unit name holds a "/", so no two items share a key.
    return QString::fromStdString(item.unitName ? item.plistURL + "/" + *item.unitName : item.plistURL);
}

namespace {

QString stateNoteOf(const StartupAgentItem& item) {
    // Triggers win over the state: an item that something else starts gets that note even when its
    // state would have one of its own.
    if (!item.triggeredBy.empty()) {
        QStringList triggers;
        for (const auto& trigger : item.triggeredBy) triggers << QString::fromStdString(trigger);
        return QStringLiteral("Iniciado por ") + triggers.join(QStringLiteral(", "));
    }
    switch (item.state) {
        case StartupState::masked:
            return QStringLiteral("O systemd nunca o inicia: ligado a /dev/null");
        case StartupState::invalid:
            return item.unitName ? QStringLiteral("O systemd não aceita este nome de unidade")
                                 : QStringLiteral("Entrada sem Type=Application ou Exec: nunca inicia");
        case StartupState::unknown:
            return QStringLiteral(
                "Não foi possível ler o arquivo inteiro (grande demais ou com codificação inválida)");
        default:
            return {};
    }
}

}  // namespace

// Copies all that a row shows into plain values, so the row holds no reference to the item.
// `loaded` and the toggle's title come from the same question to the item and cannot disagree. The
// trash button needs both the user's own scope and no refusal recorded on the item.
StartupAgentRow StartupAgentListModel::rowOf(const StartupAgentItem& item) {
    return {
        .itemKey = keyOf(item),
        .vendorName = QString::fromStdString(item.inferredVendorName()),
        .label = QString::fromStdString(item.label),
        .programText =
            (item.programMissing ? QStringLiteral("Binário não encontrado: ") : QStringLiteral("Binário: ")) +
            QString::fromStdString(item.programPath),
        .scopeBadge = fromUtf8(shortBadge(item.scope)),
        .keepAlive = item.keepAlive,
        .loaded = item.isLoadedInLaunchd(),
        .statusText = fromUtf8(rawValue(item.state)),
        .stateNote = stateNoteOf(item),
        .toggleTitle = item.isLoadedInLaunchd() ? QStringLiteral("Pausar") : QStringLiteral("Ativar"),
        // A button the scanner could only refuse is not shown.
        .canToggle = item.canBeToggled(),
        .canTrash = item.scope == StartupAgentScope::userAgent && !item.moveRefusal,
    };
}

QVariant StartupAgentListModel::roleData(const StartupAgentRow& row, int role) const {
    switch (role) {
        case ItemKeyRole: return row.itemKey;
        case VendorNameRole: return row.vendorName;
        case LabelRole: return row.label;
        case ProgramTextRole: return row.programText;
        case ScopeBadgeRole: return row.scopeBadge;
        case KeepAliveRole: return row.keepAlive;
        case LoadedRole: return row.loaded;
        case StatusTextRole: return row.statusText;
        case StateNoteRole: return row.stateNote;
        case ToggleTitleRole: return row.toggleTitle;
        case CanToggleRole: return row.canToggle;
        case CanTrashRole: return row.canTrash;
        default: return {};
    }
}

// QML delegates reach the values by these names. A new role needs an entry here as well as a case
// in `roleData`, which returns an invalid QVariant for roles it does not know.
QHash<int, QByteArray> StartupAgentListModel::rowRoleNames() const {
    return {{ItemKeyRole, "itemKey"},         {VendorNameRole, "vendorName"}, {LabelRole, "label"},
            {ProgramTextRole, "programText"}, {ScopeBadgeRole, "scopeBadge"}, {KeepAliveRole, "keepAlive"},
            {LoadedRole, "loaded"},           {StatusTextRole, "statusText"}, {StateNoteRole, "stateNote"},
            {ToggleTitleRole, "toggleTitle"}, {CanToggleRole, "canToggle"},   {CanTrashRole, "canTrash"}};
}

StartupItemsChannelViewModel::StartupItemsChannelViewModel(QObject* parent)
    : StartupItemsChannelViewModel(appServices().scanner.data(), parent) {}

StartupItemsChannelViewModel::StartupItemsChannelViewModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner), agents_(this) {
    // `scanner_` is a QPointer: it turns null if the scanner is destroyed first, which is why each
    // method that uses it checks again instead of relying on this test.
    if (scanner_) {
        using S = DiskScannerService;
        connect(scanner_, &S::startupAgentsChanged, this, [this] {
            readAgents();
            readState();
        });
        // One item changed: only its row is replaced, but the counts over all items may have moved
        // with it, so the state is read as well.
        connect(scanner_, &S::startupAgentChanged, this, [this](int index) {
            readAgent(index);
            readState();
        });
        // The start or end of a listing changes the action's title, the loading flag and the
        // content, not the rows.
        connect(scanner_, &S::isScanningStartupAgentsChanged, this, &StartupItemsChannelViewModel::readState);
    }
    // Items the scanner already holds are shown at once, without waiting for a signal.
    readAgents();
    readState();
}

int StartupItemsChannelViewModel::selectedScope() const {
    return selectedScope_ ? static_cast<int>(*selectedScope_) : AllScopes;
}

void StartupItemsChannelViewModel::selectScope(int scope) {
    std::optional<StartupAgentScope> next;
    if (scope != AllScopes) {
        const auto scopes = allStartupAgentScopes();
        // The number comes from QML, so it is matched against the known scopes before it becomes a
        // `StartupAgentScope`. The header's `Scope` values must keep the same numbers as that
        // enum, since both are compared as integers.
        const auto found = std::find_if(scopes.begin(), scopes.end(),
                                        [&](StartupAgentScope each) { return static_cast<int>(each) == scope; });
        if (found == scopes.end()) return;
        next = *found;
    }
    if (next == selectedScope_) return;
    selectedScope_ = next;
    // Emitted before the rows and the state are read again: a directly connected handler still
    // sees the old rows and chips.
    emit selectedScopeChanged();
    readAgents();
    readState();
}

bool StartupItemsChannelViewModel::shown(const StartupAgentItem& item) const {
    return !selectedScope_ || item.scope == *selectedScope_;
}

void StartupItemsChannelViewModel::readAgents() {
    std::vector<StartupAgentRow> rows;
    if (scanner_) {
        for (const auto& item : scanner_->startupAgents()) {
            if (shown(item)) rows.push_back(StartupAgentListModel::rowOf(item));
        }
    }
    agents_.update(std::move(rows));
}

// Replaces a single row in the model. An index outside the scanner's present list is ignored, and
// so is an item that the chosen scope hides, since it has no row.
void StartupItemsChannelViewModel::readAgent(int index) {
    if (!scanner_ || index < 0 || static_cast<std::size_t>(index) >= scanner_->startupAgents().size()) return;
    const StartupAgentItem& item = scanner_->startupAgents()[static_cast<std::size_t>(index)];
    if (shown(item)) agents_.setRow(StartupAgentListModel::rowOf(item));
}

// Builds the whole state afresh and compares it with the last one, so callers may call it freely
// after any change.
void StartupItemsChannelViewModel::readState() {
    const std::vector<StartupAgentItem> none;
    const auto& all = scanner_ ? scanner_->startupAgents() : none;
    const bool scanning = scanner_ && scanner_->isScanningStartupAgents();

    State next;
    next.total = static_cast<int>(all.size());
    next.active = static_cast<int>(
        std::count_if(all.begin(), all.end(), [](const StartupAgentItem& item) { return item.isLoadedInLaunchd(); }));
    next.badge = QStringLiteral("%1 ativos / %2 total").arg(next.active).arg(next.total);
    next.actionTitle = scanning ? QStringLiteral("Lendo...") : QStringLiteral("Atualizar serviços");
    next.loading = scanning;
    // A running listing hides the rows even when there are some. Otherwise the rows of the chosen
    // scope decide: with 5 items in total and none in that scope, the content is `Empty` while the
    // badge still counts 5.
    next.content = scanning ? Reading : agents_.count() > 0 ? List : Empty;

    next.chips << QVariantMap{{QStringLiteral("scope"), static_cast<int>(AllScopes)},
                              {QStringLiteral("text"), QStringLiteral("Todos (%1)").arg(next.total)},
                              {QStringLiteral("selected"), !selectedScope_.has_value()}};
    for (const StartupAgentScope scope : allStartupAgentScopes()) {
        const auto count =
            std::count_if(all.begin(), all.end(), [&](const StartupAgentItem& item) { return item.scope == scope; });
        next.chips << QVariantMap{
            {QStringLiteral("scope"), static_cast<int>(scope)},
            {QStringLiteral("text"), QStringLiteral("%1 (%2)").arg(fromUtf8(shortBadge(scope))).arg(count)},
            {QStringLiteral("selected"), selectedScope_ == scope}};
    }
    if (next == state_) return;
    state_ = std::move(next);
    emit stateChanged();
}

// Searches all items, not just those shown, and returns a copy, which stays valid if the scanner's
// list is replaced. A key whose item has gone gives nothing, and the action then does nothing.
std::optional<StartupAgentItem> StartupItemsChannelViewModel::listed(const QString& itemKey) const {
    if (!scanner_) return std::nullopt;
    for (const auto& item : scanner_->startupAgents()) {
        if (StartupAgentListModel::keyOf(item) == itemKey) return item;
    }
    return std::nullopt;
}

void StartupItemsChannelViewModel::appear() {
    // Coming back to the screen keeps the items already listed; `refresh` is the way to list them
    // again.
    if (!scanner_ || !scanner_->startupAgents().empty() || scanner_->isScanningStartupAgents()) return;
    // The listing runs on; its results arrive through the scanner's signals.
    (void)scanner_->scanStartupAgents();
}

void StartupItemsChannelViewModel::refresh() {
    if (!scanner_) return;
    (void)scanner_->scanStartupAgents();
}

// What may happen to a job is the scanner's to decide: it checks every call again.
void StartupItemsChannelViewModel::toggle(const QString& itemKey) {
    // An item found means the scanner was there, so `scanner_` needs no check of its own here.
    if (auto item = listed(itemKey)) (void)scanner_->toggleLaunchAgent(std::move(*item));
}

void StartupItemsChannelViewModel::moveToTrash(const QString& itemKey) {
    if (auto item = listed(itemKey)) (void)scanner_->removeStartupAgentToTrash(std::move(*item));
}

void StartupItemsChannelViewModel::reveal(const QString& itemKey) {
    const auto item = listed(itemKey);
    if (!item) return;
    // The file itself is revealed, without the unit name that the key may carry after it.
    if (Workspace* workspace = Workspace::instance()) workspace->reveal(QString::fromStdString(item->plistURL));
}

}  // namespace tidvane::ui
