#pragma once

// The full inventory screen's state and rules for QML: the tool filter, the
// search, the selection and the open review groups (kept only while the
// screen lives), the review groups as one lazily drawn list, the developer
// resources, the bottom bar, and the Docker and simulator-runtime cards.
// Removal happens only through the review requests it asks the scanner to
// publish: the files review, and the two Docker reviews it publishes itself.
//
// Main thread only. The report's findings are read into texts once per
// report; the rules run again on each change of the report, the never-clean
// list, the busy flags or the view state.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/storage_report.h"
#include "platform/date.h"
#include "ui/inventory/inventory_entries.h"
#include "ui/inventory/inventory_rules.h"
#include "ui/storage/development_resources_model.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class InventoryModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The tool filter by its title; "" is "Todos". Any other text is ignored.
    Q_PROPERTY(QString environment READ environment WRITE setEnvironment NOTIFY environmentChanged)
    // [{text, value}]: "Todos" (value "") and the five tools, in picker order.
    Q_PROPERTY(QVariantList environmentOptions READ environmentOptions NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY changed)
    // An analysis or a cleanup runs.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY changed)
    // What follows the coverage summary and the resources: nothing while the
    // first analysis runs, "Comece analisando…" before any, else the results.
    Q_PROPERTY(bool showsStartState READ showsStartState NOTIFY changed)
    Q_PROPERTY(bool showsResults READ showsResults NOTIFY changed)
    Q_PROPERTY(bool showsDockerCard READ showsDockerCard NOTIFY changed)
    Q_PROPERTY(bool showsRuntimes READ showsRuntimes NOTIFY changed)
    Q_PROPERTY(bool showsEmptyFilter READ showsEmptyFilter NOTIFY changed)
    // Group headers and, for open groups, their cards (InventoryEntryListModel).
    Q_PROPERTY(QObject* entries READ entries CONSTANT)
    Q_PROPERTY(DevelopmentResourcesModel* resources READ resources CONSTANT)
    // Paths of `items` and of `chosen`, in report order.
    Q_PROPERTY(QStringList items READ items NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY changed)
    Q_PROPERTY(QString selectedCountText READ selectedCountText NOTIFY changed)
    Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY changed)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY changed)
    Q_PROPERTY(bool selectionButtonsEnabled READ selectionButtonsEnabled NOTIFY changed)
    // The Docker card.
    Q_PROPERTY(bool hasDockerInventory READ hasDockerInventory NOTIFY changed)
    Q_PROPERTY(QString imagesButtonTitle READ imagesButtonTitle NOTIFY changed)
    Q_PROPERTY(bool imagesButtonEnabled READ imagesButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool buildCacheButtonEnabled READ buildCacheButtonEnabled NOTIFY changed)
    Q_PROPERTY(bool showsNoOldCachesNote READ showsNoOldCachesNote NOTIFY changed)
    Q_PROPERTY(QString dockerNote READ dockerNote NOTIFY changed)
    Q_PROPERTY(QStringList dockerIssues READ dockerIssues NOTIFY changed)
    // [{name, activeText, size, reclaimableText}] in report order.
    Q_PROPERTY(QVariantList dockerRows READ dockerRows NOTIFY changed)
    // The simulator-runtime card: [{version, lastUsed, size}] in report order.
    Q_PROPERTY(QVariantList runtimes READ runtimes NOTIFY changed)
    Q_PROPERTY(QString simulatorNote READ simulatorNote NOTIFY changed)

public:
    struct Options {
        std::string home;                     // platform::homeDirectory() when empty
        std::function<platform::Date()> now;  // platform::now when empty
    };

    // Over the app's scanner (appServices()); shows nothing without one.
    explicit InventoryModel(QObject* parent = nullptr);
    InventoryModel(DiskScannerService* scanner, Options options, QObject* parent = nullptr);
    ~InventoryModel() override;

    QString environment() const;
    void setEnvironment(const QString& environment);
    QVariantList environmentOptions() const;
    QString search() const { return state_.search; }
    void setSearch(const QString& search);
    bool isScanning() const { return isScanning_; }
    bool busy() const { return busy_; }
    QString actionTitle() const;
    bool showsStartState() const { return !analysisFinished_ && !isScanning_; }
    bool showsResults() const { return analysisFinished_; }
    bool showsDockerCard() const;
    bool showsRuntimes() const;
    bool showsEmptyFilter() const { return analysisFinished_ && rules_.items.empty(); }
    QObject* entries() { return &entries_; }
    InventoryEntryListModel* entryModel() { return &entries_; }
    DevelopmentResourcesModel* resources() { return &resources_; }
    QStringList items() const { return keys(rules_.items); }
    QStringList chosen() const { return keys(rules_.chosen); }
    // Paths of the members of one group, in items order.
    QStringList members(ReviewGroup group) const;
    // The selection as held, stale paths included, sorted.
    QStringList selection() const;
    QString selectedCountText() const;
    QString reviewTitle() const;
    bool reviewEnabled() const { return !rules_.chosen.empty() && !busy_; }
    bool selectionButtonsEnabled() const { return !busy_; }
    bool hasDockerInventory() const { return report_.dockerInventory.has_value(); }
    QString imagesButtonTitle() const;
    bool imagesButtonEnabled() const;
    bool buildCacheButtonEnabled() const;
    bool showsNoOldCachesNote() const { return hasDockerInventory() && !oldCaches_; }
    QString dockerNote() const;
    QStringList dockerIssues() const { return dockerIssues_; }
    QVariantList dockerRows() const;
    QVariantList runtimes() const;
    QString simulatorNote() const;

    // The header's button: a new analysis, awaited on the main thread.
    Q_INVOKABLE void analyze();
    // A card's checkbox.
    Q_INVOKABLE void setChecked(const QString& path, bool on);
    Q_INVOKABLE void selectRecommended();
    Q_INVOKABLE void clearSelection();
    // The review button: the chosen findings in report order, preselected.
    Q_INVOKABLE void review();
    // `group` is the group's title.
    Q_INVOKABLE void setGroupExpanded(const QString& group, bool open);
    Q_INVOKABLE void reviewDockerImages();
    Q_INVOKABLE void reviewBuildCache();

signals:
    void environmentChanged();
    void searchChanged();
    void changed();

private:
    void readReport();
    void readSelectable();
    void readFlags();
    void refresh(bool resources);
    void setSelection(QSet<QString> selection);
    const StorageFindingRowData& rowData(std::size_t index) const;
    QStringList keys(const std::vector<int>& indexes) const;

    QPointer<DiskScannerService> scanner_;
    Options options_;
    StorageReport report_;
    std::vector<InventoryFinding> findings_;
    std::vector<bool> selectable_;
    // A second finding at a path already listed: the same row, shown once.
    std::vector<bool> repeated_;
    // What a card shows, made when first drawn and kept for the report.
    mutable std::vector<std::optional<StorageFindingRowData>> rows_;
    InventoryViewState state_;
    InventoryRules rules_;
    bool isScanning_ = false;
    bool busy_ = false;
    bool analysisFinished_ = false;
    bool oldCaches_ = false;
    QStringList dockerIssues_;
    InventoryEntryListModel entries_;
    DevelopmentResourcesModel resources_;
};

}  // namespace tidvane::ui
