#pragma once

// The developer screen's state and rules for QML: the filters, the search,
// the selection, which groups are open, and the groups and their rows as
// list models carrying every text, state and action target the header and
// the row draw; around the list, the header, the tiles, the blocked banner,
// the cleanup bar and the heavyweights panel with its removals. The rules run
// again on each change of the report, the never-clean list, the idle days,
// the busy flags or the view state; the report's findings are read into
// texts once per report.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/cleanup_plan.h"
#include "model/storage_report.h"
#include "ui/developer/dev_heavyweights.h"
#include "ui/developer/dev_junk_rules.h"
#include "ui/developer/dev_screen_rules.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class DiskScannerService;
class StorageGuardian;
}  // namespace tidvane

namespace tidvane::ui {

// One finding row of a group.
struct DevRowItem {
    QString key;  // the finding's path: selection key and reveal target
    QString title;
    QString reason;
    QString pathText;  // home-relative
    QString sizeText;
    QString badgeText;
    QString badgeColor;
    QString inactivityText;  // empty: no inactivity badge
    QString color;           // the group's
    double share = 0.03;
    bool selectable = false;
    bool checked = false;
    bool checkEnabled = false;
    bool isLast = false;
    QVariantList menu;
    bool operator==(const DevRowItem&) const = default;
};

class DevJunkRowListModel : public KeyedListModel<DevRowItem> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        KeyRole = FirstRowRole,
        TitleRole,
        ReasonRole,
        PathTextRole,
        SizeTextRole,
        BadgeTextRole,
        BadgeColorRole,
        InactivityTextRole,
        GroupColorRole,
        ShareRole,
        SelectableRole,
        CheckedRole,
        CheckEnabledRole,
        IsLastRole,
        RowOpacityRole,
        MenuEntriesRole,
        LastRole = MenuEntriesRole,
    };
    using KeyedListModel::KeyedListModel;

    // A row's value of `role`, for the flat list's rows as for this list's.
    static QVariant rowData(const DevRowItem& row, int role);

protected:
    QString keyOf(const DevRowItem& row) const override { return row.key; }
    QVariant roleData(const DevRowItem& row, int role) const override { return rowData(row, role); }
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One group header; `rows` is the group's row model, owned by DevJunkModel.
struct DevGroupItem {
    QString key;  // the group's title
    QString title;
    QString subtitle;
    QString symbol;
    QString color;
    QString totalText;
    QString countText;
    bool countHighlighted = false;
    int checkState = Qt::Unchecked;  // the header's box: a dash while part of the group is marked
    bool checkEnabled = false;
    bool isOpen = false;
    int rowCount = 0;
    QObject* rows = nullptr;
    bool operator==(const DevGroupItem&) const = default;
};

class DevJunkGroupListModel : public KeyedListModel<DevGroupItem> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        KeyRole = FirstRowRole,
        TitleRole,
        SubtitleRole,
        SymbolRole,
        GroupColorRole,
        TotalTextRole,
        CountTextRole,
        CountHighlightedRole,
        CheckStateRole,
        CheckEnabledRole,
        IsOpenRole,
        RowCountRole,
        RowsRole,
        HintRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DevGroupItem& row) const override { return row.key; }
    QVariant roleData(const DevGroupItem& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One entry of the screen's list: a group's header, or a row of an open
// group under its header. The list is flat so that only the entries in view
// are made: a group's rows all made at once (a hundred in a large home's
// package group) cost a chip or a letter far more than the rows shown.
struct DevListEntry {
    bool isHeader = false;
    QString groupKey;        // the group's title
    bool endsGroup = false;  // the group's last entry: its gap follows
    DevGroupItem group;      // a header's
    DevRowItem row;          // a row's
    bool operator==(const DevListEntry&) const = default;
};

class DevJunkEntryListModel : public KeyedListModel<DevListEntry> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    // The row roles (the row list's own values), the header roles and the
    // entry's own; a name both kinds carry (key, title, groupColor,
    // checkEnabled) means the same in each.
    enum Role {
        KeyRole = DevJunkRowListModel::KeyRole,
        TitleRole = DevJunkRowListModel::TitleRole,
        ReasonRole = DevJunkRowListModel::ReasonRole,
        PathTextRole = DevJunkRowListModel::PathTextRole,
        SizeTextRole = DevJunkRowListModel::SizeTextRole,
        BadgeTextRole = DevJunkRowListModel::BadgeTextRole,
        BadgeColorRole = DevJunkRowListModel::BadgeColorRole,
        InactivityTextRole = DevJunkRowListModel::InactivityTextRole,
        GroupColorRole = DevJunkRowListModel::GroupColorRole,
        ShareRole = DevJunkRowListModel::ShareRole,
        SelectableRole = DevJunkRowListModel::SelectableRole,
        CheckedRole = DevJunkRowListModel::CheckedRole,
        CheckEnabledRole = DevJunkRowListModel::CheckEnabledRole,
        IsLastRole = DevJunkRowListModel::IsLastRole,
        RowOpacityRole = DevJunkRowListModel::RowOpacityRole,
        MenuEntriesRole = DevJunkRowListModel::MenuEntriesRole,
        IsHeaderRole,
        GroupKeyRole,
        EndsGroupRole,
        SubtitleRole,
        SymbolRole,
        TotalTextRole,
        CountTextRole,
        CountHighlightedRole,
        CheckStateRole,
        IsOpenRole,
        HintRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DevListEntry& entry) const override;
    QVariant roleData(const DevListEntry& entry, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DevSimulatorListModel : public KeyedListModel<DevSimulatorRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        KeyRole = FirstRowRole,
        TitleRole,
        StateTitleRole,
        SizeTextRole,
        DeletableRole,
        RemovalSubjectRole,
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DevSimulatorRow& row) const override { return row.key; }
    QVariant roleData(const DevSimulatorRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DevDeviceListModel : public KeyedListModel<DevDeviceRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { KeyRole = FirstRowRole, TitleRole, SizeTextRole, PathRole, RemovalSubjectRole, HoldTitleRole,
                HasSnapshotsRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DevDeviceRow& row) const override { return row.key; }
    QVariant roleData(const DevDeviceRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DevJunkModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool showBlocked READ showBlocked WRITE setShowBlocked NOTIFY showBlockedChanged)
    Q_PROPERTY(QString activeFilter READ activeFilter WRITE setActiveFilter NOTIFY activeFilterChanged)
    Q_PROPERTY(QStringList pills READ pills CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QObject* groups READ groups CONSTANT)
    // The groups' headers and the open groups' rows in one list.
    Q_PROPERTY(QObject* entries READ entries CONSTANT)
    Q_PROPERTY(QStringList groupsBySize READ groupsBySize NOTIFY rulesChanged)
    Q_PROPERTY(bool showsHeavyweights READ showsHeavyweights NOTIFY rulesChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QStringList available READ available NOTIFY rulesChanged)
    Q_PROPERTY(QStringList safeAvailable READ safeAvailable NOTIFY rulesChanged)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY rulesChanged)
    Q_PROPERTY(QStringList visible READ visible NOTIFY rulesChanged)
    // ---- the screen's frame (dev_junk_screen.cpp) ----
    Q_PROPERTY(bool analysed READ analysed NOTIFY frameChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY frameChanged)
    Q_PROPERTY(bool showsFirstRun READ showsFirstRun NOTIFY frameChanged)
    // A text, or null before the first analysis.
    Q_PROPERTY(QVariant headerBadge READ headerBadge NOTIFY frameChanged)
    Q_PROPERTY(QString headerActionTitle READ headerActionTitle NOTIFY frameChanged)
    // Why the sidebar badge and the measurement differ; empty when they do not.
    Q_PROPERTY(QString sidebarNote READ sidebarNote NOTIFY frameChanged)
    // Three maps {kind, badge, title, value, caption, color}; kind is a DevTileKind.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY frameChanged)
    Q_PROPERTY(bool markRecommendedEnabled READ markRecommendedEnabled NOTIFY frameChanged)
    Q_PROPERTY(QString markRecommendedHelp READ markRecommendedHelp NOTIFY frameChanged)
    Q_PROPERTY(bool clearEnabled READ clearEnabled NOTIFY frameChanged)
    Q_PROPERTY(bool allGroupsCollapsed READ allGroupsCollapsed NOTIFY frameChanged)
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY frameChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY frameChanged)
    Q_PROPERTY(QString bannerButtonTitle READ bannerButtonTitle NOTIFY frameChanged)
    Q_PROPERTY(bool showsGroups READ showsGroups NOTIFY frameChanged)
    Q_PROPERTY(bool emptyShown READ emptyShown NOTIFY frameChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY frameChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY frameChanged)
    Q_PROPERTY(QString emptyDescription READ emptyDescription NOTIFY frameChanged)
    Q_PROPERTY(QString cleanupTitle READ cleanupTitle NOTIFY frameChanged)
    Q_PROPERTY(QString cleanupDetail READ cleanupDetail NOTIFY frameChanged)
    Q_PROPERTY(QString cleanupButtonTitle READ cleanupButtonTitle NOTIFY frameChanged)
    Q_PROPERTY(bool cleanupEnabled READ cleanupEnabled NOTIFY frameChanged)
    // ---- the heavyweights panel (dev_junk_screen.cpp) ----
    Q_PROPERTY(bool heavyweightsShown READ heavyweightsShown NOTIFY panelChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen WRITE setPanelOpen NOTIFY activeFilterChanged)
    Q_PROPERTY(bool vmShown READ vmShown NOTIFY panelChanged)
    Q_PROPERTY(QString vmSizeText READ vmSizeText NOTIFY panelChanged)
    Q_PROPERTY(bool simulatorsShown READ simulatorsShown NOTIFY panelChanged)
    Q_PROPERTY(QString simulatorsTitle READ simulatorsTitle NOTIFY panelChanged)
    Q_PROPERTY(QObject* simulators READ simulators CONSTANT)
    Q_PROPERTY(bool devicesShown READ devicesShown NOTIFY panelChanged)
    Q_PROPERTY(QString devicesTitle READ devicesTitle NOTIFY panelChanged)
    Q_PROPERTY(QObject* devices READ devices CONSTANT)
    Q_PROPERTY(bool dockerShown READ dockerShown NOTIFY panelChanged)
    Q_PROPERTY(QString dockerImagesTitle READ dockerImagesTitle NOTIFY panelChanged)
    Q_PROPERTY(bool dockerImagesEnabled READ dockerImagesEnabled NOTIFY panelChanged)
    Q_PROPERTY(bool dockerCacheEnabled READ dockerCacheEnabled NOTIFY panelChanged)

public:
    struct Options {
        std::string home;                     // platform::homeDirectory() when empty
        FileDateReader modified;              // platform::modificationDate when empty
        std::function<platform::Date()> now;  // platform::now when empty
    };

    // Over the app's scanner and guardian (appServices()).
    explicit DevJunkModel(QObject* parent = nullptr);
    DevJunkModel(DiskScannerService* scanner, StorageGuardian* guardian, Options options,
                 QObject* parent = nullptr);
    ~DevJunkModel() override;

    QString search() const { return state_.search; }
    void setSearch(const QString& search);
    bool showBlocked() const { return state_.showBlocked; }
    void setShowBlocked(bool shown);
    QString activeFilter() const { return label(state_.activeFilter); }
    // A label that is no pill is ignored.
    void setActiveFilter(const QString& pill);
    QStringList pills() const;
    bool busy() const { return busy_; }
    QObject* groups() const { return groups_.get(); }
    DevJunkGroupListModel* groupModel() const { return groups_.get(); }
    QObject* entries() const { return entries_.get(); }
    DevJunkEntryListModel* entryModel() const { return entries_.get(); }
    DevJunkRowListModel* rowModel(DeveloperJunkGroup group) const;
    QStringList groupsBySize() const;
    bool showsHeavyweights() const { return rules_.showsHeavyweights; }
    QStringList selection() const;
    // Selection keys in report order.
    QStringList available() const { return keys(rules_.available); }
    QStringList safeAvailable() const { return keys(rules_.safeAvailable); }
    QStringList chosen() const { return keys(rules_.chosen); }
    QStringList visible() const { return keys(rules_.visible); }

    // `group` is the group's title.
    Q_INVOKABLE bool isOpen(const QString& group) const;
    Q_INVOKABLE void setGroupOpen(const QString& group, bool open);
    Q_INVOKABLE void toggleGroupOpen(const QString& group) { setGroupOpen(group, !isOpen(group)); }
    // Every group open when none is kept open, else none.
    Q_INVOKABLE void toggleAllGroups();
    // The header's checkbox: all selectable rows of the group in or out.
    Q_INVOKABLE void setGroupChecked(const QString& group, bool on);
    Q_INVOKABLE void setRowChecked(const QString& key, bool on);
    Q_INVOKABLE void markRecommended();
    Q_INVOKABLE void markAvailable();
    Q_INVOKABLE void markVisible();
    Q_INVOKABLE void clearSelection();
    // "Nunca limpar": the folder joins the never-clean list and leaves the
    // selection with everything inside it.
    Q_INVOKABLE void protect(const QString& folder);
    Q_INVOKABLE void reveal(const QString& path);

    // ---- the screen's frame ----
    bool analysed() const;
    bool scanning() const;
    bool showsFirstRun() const { return header().showsFirstRun; }
    QVariant headerBadge() const;
    QString headerActionTitle() const { return header().actionTitle; }
    QString sidebarNote() const;
    DevHeader header() const;
    std::array<DevTile, 3> summaryTiles() const;
    QVariantList tiles() const;
    bool markRecommendedEnabled() const { return !busy_ && !rules_.safeAvailable.empty(); }
    QString markRecommendedHelp() const;
    bool clearEnabled() const { return !busy_ && !state_.selection.isEmpty(); }
    bool allGroupsCollapsed() const { return state_.expanded.empty(); }
    std::optional<DevBlockedBanner> banner() const { return banner_; }
    bool bannerShown() const { return banner_.has_value(); }
    QString bannerText() const { return banner_ ? banner_->richText() : QString(); }
    QString bannerButtonTitle() const;
    bool showsGroups() const { return state_.activeFilter != DevFilterPill::heavyweights; }
    std::optional<DevEmptyMessage> emptyMessage() const;
    bool emptyShown() const { return emptyMessage().has_value(); }
    QString emptyTitle() const;
    QString emptySymbol() const;
    QString emptyDescription() const;
    DevCleanupBar cleanup() const;
    QString cleanupTitle() const { return cleanup().title; }
    QString cleanupDetail() const { return cleanup().detail; }
    QString cleanupButtonTitle() const { return cleanup().buttonTitle; }
    bool cleanupEnabled() const { return cleanup().enabled; }

    // "Analisar agora" / "Analisar de novo": a new analysis; the service
    // refuses while it is busy.
    Q_INVOKABLE void analyze();
    // A tap on a summary tile (a DevTileKind).
    Q_INVOKABLE void tapTile(int kind);
    // The chosen findings to the review sheet; nothing when none is chosen.
    Q_INVOKABLE void reviewChosen();
    // The cleanup button and its shortcut: the review only while enabled.
    Q_INVOKABLE void cleanUp();
    Q_INVOKABLE void toggleShowBlocked() { setShowBlocked(!state_.showBlocked); }

    // ---- the heavyweights panel ----
    const DevHeavyweights& panel() const { return panel_; }
    bool heavyweightsShown() const { return panel_.present && rules_.showsHeavyweights; }
    bool panelOpen() const { return state_.activeFilter == DevFilterPill::heavyweights; }
    // Opening shows "Pesos pesados", closing goes back to "Tudo".
    void setPanelOpen(bool open);
    bool vmShown() const { return panel_.vmBytes.value_or(0) >= 1; }
    QString vmSizeText() const;
    bool simulatorsShown() const { return panel_.simulatorCount > 0; }
    QString simulatorsTitle() const;
    QObject* simulators() const { return simulators_.get(); }
    DevSimulatorListModel* simulatorModel() const { return simulators_.get(); }
    bool devicesShown() const { return !panel_.devices.empty(); }
    QString devicesTitle() const;
    QObject* devices() const { return devices_.get(); }
    DevDeviceListModel* deviceModel() const { return devices_.get(); }
    bool dockerShown() const { return panel_.docker.has_value(); }
    // Something under the panel's divider once it is open.
    bool panelHasContent() const { return vmShown() || simulatorsShown() || devicesShown() || dockerShown(); }
    QString dockerImagesTitle() const;
    bool dockerImagesEnabled() const;
    bool dockerCacheEnabled() const;

    // Each does nothing while busy, the rule that disables its button; a
    // simulator or device is named by its row's key.
    Q_INVOKABLE void deleteClaudeVM();
    Q_INVOKABLE void deleteUnavailableSimulators();
    Q_INVOKABLE void deleteSimulator(const QString& key);
    Q_INVOKABLE void cleanSnapshots(const QString& key);
    Q_INVOKABLE void reviewDockerImages();
    Q_INVOKABLE void reviewDockerCache();

signals:
    void searchChanged();
    void showBlockedChanged();
    void activeFilterChanged();
    void busyChanged();
    void rulesChanged();
    void selectionChanged();
    void frameChanged();
    void panelChanged();

private:
    // Replaces the report and everything read from it (the items, the rules
    // and their index lists, the selection of a new analysis, the panel and
    // the plan's figures) and signals nothing; the callers show it after.
    void takeReport(StorageReport report, bool newAnalysis);
    void takePanel();
    void takePlan();
    // The panel's lists and signal, from what takePanel read.
    void showPanel();
    void readPanel();
    void readPlan();
    void readReport();
    void readBusy();
    void refresh();
    void setSelection(QSet<QString> selection);
    QStringList keys(const std::vector<int>& indexes) const;
    std::optional<DeveloperJunkGroup> groupOf(const QString& title) const;

    QPointer<DiskScannerService> scanner_;
    QPointer<StorageGuardian> guardian_;
    Options options_;
    StorageReport report_;
    std::vector<DevFinding> items_;
    DevViewState state_;
    DevRules rules_;
    bool busy_ = false;
    std::unique_ptr<DevJunkGroupListModel> groups_;
    std::array<std::unique_ptr<DevJunkRowListModel>, developerJunkGroupCount> rows_;
    std::unique_ptr<DevJunkEntryListModel> entries_;
    // Of the whole report, not only its developer findings.
    std::optional<DevBlockedBanner> banner_;
    std::int64_t planBytes_ = 0;  // the sidebar badge's figure
    DevHeavyweights panel_;
    std::unique_ptr<DevSimulatorListModel> simulators_;
    std::unique_ptr<DevDeviceListModel> devices_;
    // Reads the panel again when the next Docker build cache turns old, so
    // its button follows the clock and not only the analyses.
    QTimer cacheAging_;
};

}  // namespace tidvane::ui
