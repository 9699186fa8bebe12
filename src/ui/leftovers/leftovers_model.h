#pragma once

// What the leftovers screen shows and does, over the scanner service: the
// orphaned groups with their files, the measurement issues of those files
// for the coverage notice, the header's badge ("<selected> / <total>"),
// title and spinner, the two selection buttons and the review button. Ticks
// live in the scanner's list and belong to the groups; a file's own flag is
// never touched here.
//
// Main thread only. Each property is read again once per change signal of the
// service and signals only when its own value changed.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "ui/leftovers/leftover_group_list.h"

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class LeftoversModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel* groups READ groups CONSTANT)
    // Every file's size issues, group by group and file by file, repeats kept.
    Q_PROPERTY(QStringList issues READ issues NOTIFY issuesChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY scanningChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle NOTIFY scanningChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY selectionChanged)
    Q_PROPERTY(QString reviewTitle READ reviewTitle NOTIFY selectionChanged)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY selectionChanged)
    // "Selecionar Tudo" and "Desmarcar seleção" are offered.
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY contentChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)

public:
    enum class Content { Busy, List, Empty };
    Q_ENUM(Content)

    // Over the app's scanner (appServices()); shows nothing without one.
    explicit LeftoversModel(QObject* parent = nullptr);
    explicit LeftoversModel(DiskScannerService* scanner, QObject* parent = nullptr);

    QAbstractItemModel* groups() { return &groups_; }
    const LeftoverGroupList& groupList() const { return groups_; }
    QStringList issues() const { return issues_; }
    bool isScanning() const { return isScanning_; }
    QString actionTitle() const;
    QString badgeText() const { return badgeText_; }
    QString reviewTitle() const { return reviewTitle_; }
    bool reviewEnabled() const { return selectedBytes_ > 0; }
    bool hasGroups() const { return hasGroups_; }
    Content content() const { return content_; }

    // The screen was shown: scans when there is no group and no scan runs.
    Q_INVOKABLE void appeared();
    // The header's action: a new app scan (none while one runs).
    Q_INVOKABLE void rescan();
    // Ticks or unticks the group with this id in the scanner's list; a group
    // that cannot be selected (LeftoverGroupRow::canSelect) is never ticked.
    Q_INVOKABLE void setSelected(const QString& groupId, bool selected);
    // "Selecionar Tudo" / "Desmarcar seleção": every group that can be
    // selected / every group, one change each.
    Q_INVOKABLE void selectAll() { setEveryGroup(true); }
    Q_INVOKABLE void deselectAll() { setEveryGroup(false); }
    // Asks the scanner to prepare the review of every file of the ticked groups.
    Q_INVOKABLE void review();

signals:
    void issuesChanged();
    void scanningChanged();
    void selectionChanged();
    void contentChanged();

private:
    void setEveryGroup(bool selected);
    void readList();
    void readGroup(int index);
    void readScanning();
    void readSelection();
    void readContent();

    QPointer<DiskScannerService> scanner_;
    LeftoverGroupList groups_;
    QStringList issues_;
    bool isScanning_ = false;
    std::int64_t selectedBytes_ = -1;
    QString badgeText_;
    QString reviewTitle_;
    Content content_ = Content::Empty;
    bool hasGroups_ = false;
};

}  // namespace tidvane::ui
