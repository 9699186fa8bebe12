#pragma once

// What the shell shows of the scanner's work: whether any operation runs, the
// status banner, the running cleanup's progress line, and the Trash's size
// for the sidebar. Each property is converted once per change signal of the
// service and signals only when its own value changed.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tidvane {
class DiskScannerService;
}

namespace tidvane::ui {

class ScannerActivity : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool scanningTrash READ scanningTrash NOTIFY scanningTrashChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(QString cleanupProgress READ cleanupProgress NOTIFY cleanupProgressChanged)
    Q_PROPERTY(int trashItemCount READ trashItemCount NOTIFY trashChanged)
    Q_PROPERTY(QString trashSizeText READ trashSizeText NOTIFY trashChanged)

public:
    // Takes the app's scanner (appServices()); nothing shows without one.
    explicit ScannerActivity(QObject* parent = nullptr);
    // Over `scanner` (tests, or a screen that holds its own).
    explicit ScannerActivity(DiskScannerService* scanner, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    bool scanningTrash() const { return scanningTrash_; }
    QString statusMessage() const { return statusMessage_; }
    QString cleanupProgress() const { return cleanupProgress_; }
    int trashItemCount() const { return trashItemCount_; }
    QString trashSizeText() const { return trashSizeText_; }

    // Lists the Trash again, reporting a partial listing in the banner.
    Q_INVOKABLE void scanTrash();

signals:
    void busyChanged();
    void scanningTrashChanged();
    void statusMessageChanged();
    void cleanupProgressChanged();
    void trashChanged();

private:
    void readBusy();
    void readStatus();
    void readProgress();
    void readTrash();

    QPointer<DiskScannerService> scanner_;
    bool busy_ = false;
    bool scanningTrash_ = false;
    QString statusMessage_;
    QString cleanupProgress_;
    int trashItemCount_ = 0;
    QString trashSizeText_;
};

}  // namespace tidvane::ui
