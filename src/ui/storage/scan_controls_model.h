#pragma once

// The strip under a screen's scan button for one of the scanner's three long
// reads (the storage analysis, the Disk Map, the duplicate search): what the
// read is doing while it runs, when it last ran when it is idle, "Pausar" and
// "Continuar", the options menu (depth, extra folders) and the folders the
// user added. It starts no read of its own. Every value is read from the
// scanner and recomputed on each of its change signals; the relative date of
// the idle line is read again every half minute.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/scan_control.h"
#include "services/scanner/disk_scanner_service.h"

namespace tidvane::ui {

// The busy line of a running read.
struct ScanActivityLine {
    // The bar with its counters; else a spinner with `text`.
    bool determinate = false;
    double value = 0;  // never above `total`
    double total = 0;
    QString entriesText;  // "1.234 itens lidos"
    QString path;         // the entry being read, the home folder as "~"
    QString text;         // the phase, or "Preparando a análise…"

    bool operator==(const ScanActivityLine&) const = default;
};

// `home` is the folder written as "~" at the start of the path.
ScanActivityLine scanActivityLine(const std::optional<ScanProgress>& progress, const QString& home);

// The idle line's text: the never-read text of the area without a date, else
// "Analisado <relative date>[ em <s> s][ · leitura parcial]" (the duration
// for the storage area only).
QString scanSummaryText(ScanArea area, const std::optional<platform::Date>& date,
                        const std::optional<double>& durationSeconds, bool resumable, const QDateTime& now);

// The storage area's extra folders after the user chose `chosen`: the current
// ones followed by the chosen, each path once (the first kept), in code point
// order of their NFC forms; paths equal in that form keep their order.
std::vector<std::string> mergedStorageRoots(const std::vector<std::string>& current, const QStringList& chosen);

class ScanControlsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Area area READ area WRITE setArea NOTIFY areaChanged)
    // Busy line (shown while `scanning`).
    Q_PROPERTY(bool scanning READ scanning NOTIFY changed)
    Q_PROPERTY(bool determinate READ determinate NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(double progressTotal READ progressTotal NOTIFY changed)
    Q_PROPERTY(QString entriesText READ entriesText NOTIFY changed)
    Q_PROPERTY(QString progressPath READ progressPath NOTIFY changed)
    Q_PROPERTY(QString activityText READ activityText NOTIFY changed)
    // Idle line: the text, and the symbol beside it ("" for the never-read text).
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY changed)
    Q_PROPERTY(QString summarySymbol READ summarySymbol NOTIFY changed)
    // Buttons and menu.
    Q_PROPERTY(bool resumable READ resumable NOTIFY changed)
    Q_PROPERTY(bool pauseShown READ scanning NOTIFY changed)
    Q_PROPERTY(bool continueShown READ continueShown NOTIFY changed)
    Q_PROPERTY(bool menuEnabled READ menuEnabled NOTIFY changed)
    // The scan depth: 0 quick, 1 deep; the menu's picker choices as [{text, value}].
    Q_PROPERTY(int depth READ depth WRITE setDepth NOTIFY changed)
    Q_PROPERTY(QVariantList depthOptions READ depthOptions CONSTANT)
    // "Incluir outra pasta…", "Escolher pastas…", or "" when the area has no folder button.
    Q_PROPERTY(QString folderButtonTitle READ folderButtonTitle NOTIFY areaChanged)
    Q_PROPERTY(bool useDefaultFoldersShown READ useDefaultFoldersShown NOTIFY changed)
    // Storage: the added folders, one chip each, in list order.
    Q_PROPERTY(QStringList additionalRoots READ additionalRoots NOTIFY changed)
    // Duplicates: the chosen folders joined by " · "; "" when none (or another area).
    Q_PROPERTY(QString duplicateRootsLine READ duplicateRootsLine NOTIFY changed)

public:
    enum Area { Storage, Map, Duplicates };
    Q_ENUM(Area)

    // Takes the app's scanner (appServices()); nothing shows without one.
    explicit ScanControlsModel(QObject* parent = nullptr);
    // Over `scanner` with `home` written as "~" (tests).
    ScanControlsModel(DiskScannerService* scanner, Area area, QString home, QObject* parent = nullptr);

    Area area() const { return area_; }
    void setArea(Area area);

    bool scanning() const { return scanning_; }
    bool determinate() const { return activity_.determinate; }
    double progressValue() const { return activity_.value; }
    double progressTotal() const { return activity_.total; }
    QString entriesText() const { return activity_.entriesText; }
    QString progressPath() const { return activity_.path; }
    QString activityText() const { return activity_.text; }
    QString summaryText() const { return summaryText_; }
    QString summarySymbol() const { return summarySymbol_; }
    bool resumable() const { return resumable_; }
    bool continueShown() const { return !scanning_ && resumable_; }
    bool menuEnabled() const { return !scanning_; }
    int depth() const { return depth_; }
    void setDepth(int depth);
    QVariantList depthOptions() const;
    QString folderButtonTitle() const;
    bool useDefaultFoldersShown() const { return area_ == Duplicates && !duplicateRoots_.isEmpty(); }
    QStringList additionalRoots() const { return area_ == Storage ? additionalRoots_ : QStringList(); }
    QString duplicateRootsLine() const;

    // "Pausar": sets the stop flag of the area's read; nothing when none runs.
    Q_INVOKABLE void pause();
    // "Continuar": continues the area's interrupted read.
    Q_INVOKABLE void continueScan();
    // The menu's folder button: asks the Workspace for folders, then applyChosenFolders.
    Q_INVOKABLE void chooseFolder();
    // "Retirar" of a storage chip: every entry equal to `path` leaves the list.
    Q_INVOKABLE void removeAdditionalRoot(const QString& path);
    // "Usar pastas padrão": the duplicate search goes back to its default folders.
    Q_INVOKABLE void useDefaultFolders();

    // What a folder choice does: storage merges, duplicates replaces as
    // chosen, the map does nothing; an empty choice (cancelled) changes nothing.
    void applyChosenFolders(const QStringList& paths);
    // The clock of the relative date (tests).
    void setNow(std::function<QDateTime()> now);

signals:
    void areaChanged();
    void changed();

private:
    void connectScanner();
    void read();

    QPointer<DiskScannerService> scanner_;
    Area area_ = Storage;
    QString home_;
    std::function<QDateTime()> now_;
    QTimer ageTimer_;

    bool scanning_ = false;
    bool resumable_ = false;
    ScanActivityLine activity_;
    QString summaryText_;
    QString summarySymbol_;
    int depth_ = 0;
    QStringList additionalRoots_;
    QStringList duplicateRoots_;
};

}  // namespace tidvane::ui
