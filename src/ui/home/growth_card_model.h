#pragma once

// The growth card: the locations that grew by 100 MiB or more since the
// baseline analysis (the first four), how free space changed, and per row
// "Revisar" for a finding the review could select or "Mostrar na pasta".

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "platform/date.h"
#include "ui/foundation/keyed_list_model.h"
#include "ui/home/home_model.h"

namespace tidvane::ui {

struct GrowthCardRow {
    QString id;  // the location's path
    QString title;
    bool isNew = false;
    QString pathText;   // home-relative
    QString deltaText;  // "+<bytes>"
    bool reviewable = false;
    QString help;  // the finding's reason, or the path when the report lacks it
    bool last = false;
    bool operator==(const GrowthCardRow&) const = default;
};

class GrowthCardRowList : public KeyedListModel<GrowthCardRow> {
    Q_OBJECT

public:
    enum Role {
        IdRole = FirstRowRole,
        TitleRole,
        IsNewRole,
        PathTextRole,
        DeltaTextRole,
        ReviewableRole,
        HelpRole,
        LastRole
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const GrowthCardRow& row) const override { return row.id; }
    QVariant roleData(const GrowthCardRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class GrowthCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidvane::ui::HomeModel* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    // "O que cresceu <since>".
    Q_PROPERTY(QString headerText READ headerText NOTIFY changed)
    Q_PROPERTY(bool showsFreeSpace READ showsFreeSpace NOTIFY changed)
    Q_PROPERTY(QString freeSpaceText READ freeSpaceText NOTIFY changed)
    Q_PROPERTY(bool freeSpaceFell READ freeSpaceFell NOTIFY changed)
    // The rows' card, or "Nenhum local medido cresceu 100 MB ou mais.".
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)

public:
    explicit GrowthCardModel(QObject* parent = nullptr) : QObject(parent) {}

    HomeModel* home() const { return home_; }
    void setHome(HomeModel* home);
    // The clock the "since" text is read against (tests).
    void setClock(std::function<platform::Date()> now);

    bool shown() const { return shown_; }
    QString headerText() const { return headerText_; }
    bool showsFreeSpace() const { return !freeSpaceText_.isEmpty(); }
    QString freeSpaceText() const { return freeSpaceText_; }
    bool freeSpaceFell() const { return freeSpaceFell_; }
    bool hasRows() const { return rows_.count() > 0; }
    QAbstractItemModel* rows() { return &rows_; }
    const GrowthCardRowList& rowList() const { return rows_; }
    bool actionsEnabled() const { return actionsEnabled_; }

    // "Revisar": a review of that one finding, preselected.
    Q_INVOKABLE void review(const QString& id);
    // "Mostrar na pasta": the location in the file manager.
    Q_INVOKABLE void reveal(const QString& id);

signals:
    void homeChanged();
    void changed();

private:
    void read();

    QPointer<HomeModel> home_;
    std::function<platform::Date()> now_ = [] { return platform::now(); };
    bool shown_ = false;
    QString headerText_;
    QString freeSpaceText_;
    bool freeSpaceFell_ = false;
    bool actionsEnabled_ = false;
    GrowthCardRowList rows_;
};

}  // namespace tidvane::ui
