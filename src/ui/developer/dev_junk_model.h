#pragma once

// The developer screen's state and rules for QML: the filters, the search,
// the selection, which groups are open, and the groups and their rows as
// list models carrying every text, state and action target the header and
// the row draw. The rules run again on each change of the report, the
// never-clean list, the idle days, the busy flags or the view state; the
// report's findings are read into texts once per report.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/storage_report.h"
#include "ui/developer/dev_junk_rules.h"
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
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DevRowItem& row) const override { return row.key; }
    QVariant roleData(const DevRowItem& row, int role) const override;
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
    bool checked = false;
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
        CheckedRole,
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

class DevJunkModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    Q_PROPERTY(bool showBlocked READ showBlocked WRITE setShowBlocked NOTIFY showBlockedChanged)
    Q_PROPERTY(QString activeFilter READ activeFilter WRITE setActiveFilter NOTIFY activeFilterChanged)
    Q_PROPERTY(QStringList pills READ pills CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QObject* groups READ groups CONSTANT)
    Q_PROPERTY(QStringList groupsBySize READ groupsBySize NOTIFY rulesChanged)
    Q_PROPERTY(bool showsHeavyweights READ showsHeavyweights NOTIFY rulesChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(QStringList available READ available NOTIFY rulesChanged)
    Q_PROPERTY(QStringList safeAvailable READ safeAvailable NOTIFY rulesChanged)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY rulesChanged)
    Q_PROPERTY(QStringList visible READ visible NOTIFY rulesChanged)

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

signals:
    void searchChanged();
    void showBlockedChanged();
    void activeFilterChanged();
    void busyChanged();
    void rulesChanged();
    void selectionChanged();

private:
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
    std::array<std::unique_ptr<DevJunkRowListModel>, 8> rows_;
};

}  // namespace tidvane::ui
