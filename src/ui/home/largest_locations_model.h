#pragma once

// "O que mais ocupa espaço": the seven largest locations of the report, each
// with a bar scaled to the first, a badge saying how it is treated, its size
// and either "Revisar" (a one-item review) or "Mostrar na pasta".

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/foundation/keyed_list_model.h"
#include "ui/home/home_model.h"

namespace tidvane::ui {

struct LargestLocationRow {
    QString path;
    QString title;
    QString badgeText;
    QString badgeTone;       // a Theme colour name, "secondary" included
    double barFraction = 0;  // of the bar's region; the view keeps 4 points at least
    QString sizeText;
    bool reviewable = false;
    QString help;  // "<path> · <reason>"
    bool last = false;
    bool operator==(const LargestLocationRow&) const = default;
};

class LargestLocationList : public KeyedListModel<LargestLocationRow> {
    Q_OBJECT

public:
    enum Role {
        PathRole = FirstRowRole,
        TitleRole,
        BadgeTextRole,
        BadgeToneRole,
        BarFractionRole,
        SizeTextRole,
        ReviewableRole,
        HelpRole,
        LastRole
    };
    using KeyedListModel::KeyedListModel;

protected:
    QString keyOf(const LargestLocationRow& row) const override { return row.path; }
    QVariant roleData(const LargestLocationRow& row, int role) const override;
    QHash<int, QByteArray> rowRoleNames() const override;
};

class LargestLocationsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidvane::ui::HomeModel* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool reviewEnabled READ reviewEnabled NOTIFY changed)

public:
    explicit LargestLocationsModel(QObject* parent = nullptr) : QObject(parent) {}

    HomeModel* home() const { return home_; }
    void setHome(HomeModel* home);
    QAbstractItemModel* rows() { return &rows_; }
    const LargestLocationList& rowList() const { return rows_; }
    bool reviewEnabled() const { return reviewEnabled_; }

    // A review of that one finding, titled with its display title, preselected.
    Q_INVOKABLE void review(const QString& path);
    Q_INVOKABLE void reveal(const QString& path);

signals:
    void homeChanged();
    void changed();

private:
    void read();

    QPointer<HomeModel> home_;
    LargestLocationList rows_;
    bool reviewEnabled_ = false;
};

}  // namespace tidvane::ui
