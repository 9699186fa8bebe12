#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "model/sorvik_channel.h"

namespace tidvane::ui {

// The name of a system colour among Theme's colours ("blue", "orange", ...).
const char* systemColorName(SystemColor color);

// What a section header shows: the section's texts, symbol and accent colour,
// the measured figure ("MEDIÇÃO") exactly when a badge text is given, an empty
// one included, and the action button only when both its title and its
// handler are given.
class ChannelHeaderViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The section, by its raw value (`SorvikChannel`).
    Q_PROPERTY(int channel READ channel WRITE setChannel NOTIFY changed)
    // A text, or undefined/null for none.
    Q_PROPERTY(QVariant trailingBadgeText READ trailingBadgeText WRITE setTrailingBadgeText NOTIFY changed)
    Q_PROPERTY(QVariant actionTitle READ actionTitle WRITE setActionTitle NOTIFY changed)
    Q_PROPERTY(bool hasActionHandler READ hasActionHandler WRITE setHasActionHandler NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    // The name of the accent colour among Theme's system colours ("blue", "orange", ...).
    Q_PROPERTY(QString accentColorName READ accentColorName NOTIFY changed)
    Q_PROPERTY(bool showsBadge READ showsBadge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString badgeCaption READ badgeCaption CONSTANT)
    Q_PROPERTY(bool showsAction READ showsAction NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    // "arrow.clockwise", or empty while loading (a spinner stands in its place).
    Q_PROPERTY(QString actionSymbol READ actionSymbol NOTIFY changed)

public:
    using QObject::QObject;

    int channel() const { return channel_; }
    void setChannel(int channel);
    QVariant trailingBadgeText() const { return badgeText_; }
    void setTrailingBadgeText(const QVariant& text);
    QVariant actionTitle() const { return actionTitle_; }
    void setActionTitle(const QVariant& title);
    bool hasActionHandler() const { return hasActionHandler_; }
    void setHasActionHandler(bool has);
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool loading);

    QString title() const;
    QString subtitle() const;
    QString symbol() const;
    QString accentColorName() const;
    bool showsBadge() const;
    QString badgeText() const;
    QString badgeCaption() const { return QStringLiteral("MEDIÇÃO"); }
    bool showsAction() const;
    QString actionText() const;
    bool actionEnabled() const { return showsAction() && !isLoading_; }
    QString actionSymbol() const;

signals:
    void changed();

private:
    int channel_ = 0;
    QVariant badgeText_;
    QVariant actionTitle_;
    bool hasActionHandler_ = false;
    bool isLoading_ = false;
};

}  // namespace tidvane::ui
