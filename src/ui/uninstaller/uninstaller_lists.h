#pragma once

// The three lists of the uninstaller screen, each keyed by the id of what it
// shows: the installed apps a search keeps, the Library files of the app in
// the detail pane, and the Trash watcher's alerts.

#include <QString>

#include "model/application_items.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// One app row. Roles: appId, name, detailLine ("v<version> · <n> itens
// relacionados"), sizeText (bundle and files together), isRunning, isActive.
struct InstalledAppRow {
    QString key;  // the app's id as text
    QString name;
    QString detailLine;
    QString sizeText;
    bool isRunning = false;
    bool isActive = false;

    static InstalledAppRow from(const InstalledApp& app, bool running, bool active);
    bool operator==(const InstalledAppRow&) const = default;
};

class InstalledAppList final : public KeyedListModel<InstalledAppRow> {
    Q_OBJECT

public:
    enum Role { AppIdRole = FirstRowRole, NameRole, DetailLineRole, SizeTextRole, IsRunningRole, IsActiveRole };
    using KeyedListModel<InstalledAppRow>::KeyedListModel;

protected:
    QString keyOf(const InstalledAppRow& row) const override { return row.key; }
    QVariant roleData(const InstalledAppRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One Library file of the app in the detail pane. Roles: fileId, kindText,
// cautionText (empty without a caution), path, displayPath (home as "~"),
// sizeText (the file's own size text).
struct RelatedFileRow {
    QString key;  // the file's id as text
    QString kindText;
    QString cautionText;
    QString path;
    QString displayPath;
    QString sizeText;

    static RelatedFileRow from(const AppRelatedFile& file);
    bool operator==(const RelatedFileRow&) const = default;
};

class RelatedFileList final : public KeyedListModel<RelatedFileRow> {
    Q_OBJECT

public:
    enum Role { FileIdRole = FirstRowRole, KindTextRole, CautionTextRole, PathRole, DisplayPathRole, SizeTextRole };
    using KeyedListModel<RelatedFileRow>::KeyedListModel;

protected:
    QString keyOf(const RelatedFileRow& row) const override { return row.key; }
    QVariant roleData(const RelatedFileRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

// One Trash watcher card. Roles: alertId, title, detail, buttonTitle.
struct TrashedAppAlertRow {
    QString key;  // the alert's id as text
    QString title;
    QString detail;
    QString buttonTitle;

    static TrashedAppAlertRow from(const TrashedAppAlert& alert);
    bool operator==(const TrashedAppAlertRow&) const = default;
};

class TrashedAppAlertList final : public KeyedListModel<TrashedAppAlertRow> {
    Q_OBJECT

public:
    enum Role { AlertIdRole = FirstRowRole, TitleRole, DetailRole, ButtonTitleRole };
    using KeyedListModel<TrashedAppAlertRow>::KeyedListModel;

protected:
    QString keyOf(const TrashedAppAlertRow& row) const override { return row.key; }
    QVariant roleData(const TrashedAppAlertRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

}  // namespace tidvane::ui
