#pragma once

// The recommended card: how much the recommended cleanup frees, what it is
// made of, and "Limpar agora", which publishes its review. Over the plan the
// home model holds.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "ui/home/home_cards.h"
#include "ui/home/home_model.h"

namespace tidvane::ui {

class RecommendedCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tidvane::ui::HomeModel* home READ home WRITE setHome NOTIFY homeChanged)
    Q_PROPERTY(QString header READ header NOTIFY changed)
    Q_PROPERTY(QString amount READ amount NOTIFY changed)
    // Green amount, the detail lines and the button; else the explanation.
    Q_PROPERTY(bool recommends READ recommends NOTIFY changed)
    // [{text, symbol}], in the plan's order.
    Q_PROPERTY(QVariantList details READ details NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    Q_PROPERTY(bool cleanEnabled READ cleanEnabled NOTIFY changed)

public:
    explicit RecommendedCardModel(QObject* parent = nullptr) : QObject(parent) {}

    HomeModel* home() const { return home_; }
    void setHome(HomeModel* home);

    QString header() const { return QString::fromStdString(summary_.header); }
    QString amount() const { return QString::fromStdString(summary_.amount); }
    bool recommends() const { return summary_.recommends; }
    QVariantList details() const;
    QString explanation() const { return QString::fromStdString(summary_.explanation); }
    bool cleanEnabled() const { return cleanEnabled_; }

    // "Limpar agora": the scanner publishes the review of the plan it builds
    // from its report; nothing is removed here.
    Q_INVOKABLE void cleanNow();

signals:
    void homeChanged();
    void changed();

private:
    void read();

    QPointer<HomeModel> home_;
    QMetaObject::Connection planConnection_;
    home::RecommendedSummary summary_;
    bool cleanEnabled_ = false;
};

}  // namespace tidvane::ui
