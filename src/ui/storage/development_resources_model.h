#pragma once

// The developer-tool resources an analysis identified (worktrees, AI agents'
// data, simulators, emulators), read-only, grouped by kind in a fixed order,
// each with the size of the finding measured at its location. The screen
// that embeds the list sets its content from C++ (setContent).

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

#include "model/development_resource.h"
#include "model/storage_finding.h"
#include "ui/foundation/keyed_list_model.h"

namespace tidvane::ui {

// The size text of the first finding at the resource's location (exact path
// equality): the byte text when complete, "Não verificado" when incomplete at
// 0 bytes, "Ao menos <bytes>" otherwise; none without a location or a match.
std::optional<QString> developmentResourceSizeText(const DevelopmentResource& resource,
                                                   const std::vector<StorageFinding>& findings);

// One kind's group: its title with the count, and one card per resource as a
// map of id, title, sizeText ("" for none), badge, state ("inUse",
// "preserved", "review", "unknown"), path ("" for none), evidence, guidance.
struct DevelopmentGroupRow {
    QString kind;  // the kind's title, the group's key
    QString title;
    QVariantList cards;

    bool operator==(const DevelopmentGroupRow&) const = default;
};

std::vector<DevelopmentGroupRow> developmentGroups(const std::vector<DevelopmentResource>& resources,
                                                   const std::vector<StorageFinding>& findings);

class DevelopmentGroupListModel : public KeyedListModel<DevelopmentGroupRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by DevelopmentResourcesModel")

public:
    enum Role { KindRole = FirstRowRole, TitleRole, CardsRole };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const DevelopmentGroupRow& row) const override { return row.kind; }
    QVariant roleData(const DevelopmentGroupRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class DevelopmentResourcesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // False for an empty list: the view then takes no space.
    Q_PROPERTY(bool isShown READ isShown NOTIFY changed)
    // "Árvores de trabalho, agentes e emuladores · <n> itens identificados".
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(DevelopmentGroupListModel* groups READ groups CONSTANT)

public:
    explicit DevelopmentResourcesModel(QObject* parent = nullptr);

    // The resources to show in the caller's order, and the measured
    // locations their sizes are looked up in.
    void setContent(const std::vector<DevelopmentResource>& resources, const std::vector<StorageFinding>& findings);

    bool isShown() const { return count_ > 0; }
    QString title() const;
    QString note() const;
    DevelopmentGroupListModel* groups() { return &groups_; }

signals:
    void changed();

private:
    DevelopmentGroupListModel groups_;
    int count_ = 0;
};

}  // namespace tidvane::ui
