#pragma once

// The Disk Map screen's rules over the scanner's map: which folder is on
// screen (the last breadcrumb, else the map's root), its size texts, the
// breadcrumb bar, the list of its items with their share of the folder, the
// ring chart of the same folder, the hover the chart and the list share, and
// what each button asks of the scanner. The QML only lays it out.
//
// The screen writes nothing: every map, drill-down and breadcrumb jump is a
// scanner operation, refused by the scanner while it is busy; a refused
// request shows no message. Main thread only.
//
// The item list is keyed by node id and replaced (one reset) only when
// another folder comes on screen; hovering changes the two rows concerned.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

#include "platform/uuid.h"
#include "ui/diskmap/disk_map_ring_chart_model.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane {
class DiskScannerService;
struct DiskNode;
}  // namespace tidvane

namespace tidvane::ui {

// The size text of a node in the header's badge and in the list: the byte
// text when measured completely, else "Ao menos <bytes>", or "Não
// verificado" when nothing was measured.
QString diskNodeSizeText(const DiskNode& node);
// A child's part of its folder, for the share bar: child / folder when the
// folder has at least 1 byte, else 0. Not limited to 1.
double diskNodeShare(const DiskNode& child, const DiskNode& folder);

struct DiskMapCrumbRow {
    QString key;     // the node's id
    QString name;
    QString symbol;  // "house.fill" for the first crumb, "folder.fill" after it
    bool isLast = false;  // the folder on screen, drawn in cyan

    bool operator==(const DiskMapCrumbRow&) const = default;
};

class DiskMapCrumbListModel : public KeyedListModel<DiskMapCrumbRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by DiskMapChannelViewModel")

public:
    enum Role { KeyRole = FirstRowRole, NameRole, SymbolRole, IsLastRole };

    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DiskMapCrumbRow& row) const override { return row.key; }
    QVariant roleData(const DiskMapCrumbRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

struct DiskMapItemRow {
    QString key;  // the node's id
    QString name;
    std::int64_t sizeBytes = 0;
    bool isComplete = false;
    bool isDirectory = false;
    double share = 0;  // diskNodeShare
    bool hovered = false;

    bool operator==(const DiskMapItemRow&) const = default;
};

// One row per item of the folder on screen, in the scanner's order (largest first).
class DiskMapItemListModel : public KeyedListModel<DiskMapItemRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by DiskMapChannelViewModel")

public:
    // sizeText and symbol are made when a row is drawn, so that a folder of
    // many thousand items comes on screen without formatting each of them.
    enum Role {
        KeyRole = FirstRowRole,
        NameRole,
        SizeTextRole,
        IsDirectoryRole,
        SymbolRole,
        ShareRole,
        HoveredRole,
        SpokenTextRole,
    };

    using KeyedListModel::KeyedListModel;

    static DiskMapItemRow rowOf(const DiskNode& child, const DiskNode& folder, bool hovered);

protected:
    QString keyOf(const DiskMapItemRow& row) const override { return row.key; }
    QVariant roleData(const DiskMapItemRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DiskMapChannelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ContentState contentState READ contentState NOTIFY stateChanged)
    // The header: the folder's size text, or undefined (no badge) without a folder.
    Q_PROPERTY(QVariant badgeText READ badgeText NOTIFY stateChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY stateChanged)
    // A Disk Map scan runs: the header's spinner, the crumbs and the folder
    // button disabled.
    Q_PROPERTY(bool isMapping READ isMapping NOTIFY stateChanged)
    Q_PROPERTY(tidvane::ui::DiskMapCrumbListModel* crumbs READ crumbs CONSTANT)
    Q_PROPERTY(tidvane::ui::DiskMapItemListModel* items READ items CONSTANT)
    Q_PROPERTY(tidvane::ui::DiskMapRingChartModel* ring READ ring CONSTANT)
    // The list card's header: `Itens dentro de "<name>"` and "<n> maiores itens".
    Q_PROPERTY(QString listTitle READ listTitle NOTIFY stateChanged)
    Q_PROPERTY(QString itemCountText READ itemCountText NOTIFY stateChanged)
    // With no items: the empty state's title, by whether the folder was read whole.
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY stateChanged)
    // The partial-map notice: shown for a folder not read whole, with its issues.
    Q_PROPERTY(bool showsPartialNotice READ showsPartialNotice NOTIFY stateChanged)
    Q_PROPERTY(QStringList issues READ issues NOTIFY stateChanged)

public:
    // The main region: the first that holds, in this order.
    enum ContentState {
        Mapping,  // a Disk Map scan runs: the progress replaces the map
        Map,      // a folder is on screen
        Nothing,  // no map yet and none running
    };
    Q_ENUM(ContentState)

    // Over the app's scanner (appServices()).
    explicit DiskMapChannelViewModel(QObject* parent = nullptr);
    // Over `scanner`; without one, the screen before any map, whose buttons do nothing.
    explicit DiskMapChannelViewModel(DiskScannerService* scanner, QObject* parent = nullptr);

    ContentState contentState() const { return state_.content; }
    QVariant badgeText() const { return state_.badge; }
    QString actionTitle() const { return state_.actionTitle; }
    bool isMapping() const { return state_.content == Mapping; }
    DiskMapCrumbListModel* crumbs() { return &crumbs_; }
    DiskMapItemListModel* items() { return &items_; }
    DiskMapRingChartModel* ring() { return &ring_; }
    QString listTitle() const { return state_.listTitle; }
    QString itemCountText() const { return state_.itemCountText; }
    QString emptyTitle() const { return state_.emptyTitle; }
    bool showsPartialNotice() const { return state_.partial; }
    QStringList issues() const { return state_.issues; }

    // The folder on screen: the last breadcrumb, else the map's root; none
    // without either. Points into the scanner's state.
    const DiskNode* currentNode() const;

    // The screen was shown: maps the home folder when there is no map yet and
    // none runs; an earlier map stays as it is.
    Q_INVOKABLE void appear();
    // The header's button: maps the home folder from scratch.
    Q_INVOKABLE void remapHome();
    // "Escolher Pasta...": one folder from the desktop's chooser, mapped from
    // scratch; cancelling does nothing. Nothing while a map runs.
    Q_INVOKABLE void chooseFolder();
    // Crumb `index` (from 0): back to that level, without a scan.
    Q_INVOKABLE void openCrumb(int index);
    // A row's open button, or a click on an inner arc: maps that folder and
    // shows it as the next crumb. Nothing for a file or a key not on screen.
    Q_INVOKABLE void openItem(const QString& key);
    // A row's reveal button: the item selected in the file manager.
    Q_INVOKABLE void revealItem(const QString& key);
    // The pointer entered a row: that item is hovered.
    Q_INVOKABLE void hoverItem(const QString& key);
    // The pointer left a row: nothing is hovered, whatever was.
    Q_INVOKABLE void leaveItem();

signals:
    void stateChanged();

private:
    struct State {
        ContentState content = Nothing;
        QVariant badge;
        QString actionTitle;
        QString listTitle;
        QString itemCountText;
        QString emptyTitle;
        bool partial = false;
        QStringList issues;

        bool operator==(const State&) const = default;
    };
    void readState();
    void readNode();
    void readCrumbs();
    void followHover();
    const DiskNode* childOf(const QString& key) const;
    void drillDown(const DiskNode& node);

    QPointer<DiskScannerService> scanner_;
    State state_;
    DiskMapCrumbListModel crumbs_;
    DiskMapItemListModel items_;
    DiskMapRingChartModel ring_;
    // The folder whose items are listed; another one replaces the list.
    std::optional<platform::Uuid> shownNode_;
    // The hovered item's key as the list last marked it.
    QString hoveredKey_;
};

}  // namespace tidvane::ui
