#pragma once

// What the tray shows: a warning symbol while free space is low, otherwise
// the app's sparkles, and either the free space or the processor load as a
// short text (the tray's tooltip) with its spoken form.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidvane {
class SystemMonitorService;
class StorageGuardian;
}  // namespace tidvane

namespace tidvane::ui {

class MenuBarLabel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool lowSpace READ lowSpace NOTIFY symbolChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY symbolChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY textChanged)

public:
    // Over the app's monitor and guardian (appServices()).
    explicit MenuBarLabel(QObject* parent = nullptr);
    MenuBarLabel(SystemMonitorService* monitor, StorageGuardian* guardian, QObject* parent = nullptr);

    bool lowSpace() const { return lowSpace_; }
    QString symbol() const;
    QString text() const { return text_; }
    QString accessibleName() const { return accessibleName_; }

    // The app's compact byte text, in decimal units: "12 GB", "2,5 GB", "400 MB".
    Q_INVOKABLE static QString compact(qint64 bytes);

signals:
    void symbolChanged();
    void textChanged();

private:
    void read();

    QPointer<SystemMonitorService> monitor_;
    QPointer<StorageGuardian> guardian_;
    bool lowSpace_ = false;
    QString text_;
    QString accessibleName_;
};

}  // namespace tidvane::ui
