/*
 * Sums up the scanner's last storage analysis as texts: its state, its age, its coverage, its
 * issues and the places it looked at. Everything goes through `read`, which runs at construction,
 * on three scanner signals, on each tick of a timer and when the clock is replaced. It builds all
 * values locally, then stores them and emits `changed` only if one differs.
 */
#include "ui/storage/coverage_summary_model.h"

#include "model/finding_presentation.h"
#include "services/scanner/disk_scanner_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"

namespace tidvane::ui {

CoverageSummaryModel::CoverageSummaryModel(QObject* parent)
    : CoverageSummaryModel(appServices().scanner.data(), parent) {}

CoverageSummaryModel::CoverageSummaryModel(DiskScannerService* scanner, QObject* parent)
    : QObject(parent), scanner_(scanner), now_([] { return QDateTime::currentDateTime(); }) {
    // Time passing sends no scanner signal, so the timer is what keeps the age text from standing
    // still.
    ageTimer_.setInterval(kAgeRefreshMilliseconds);
    connect(&ageTimer_, &QTimer::timeout, this, &CoverageSummaryModel::read);
    ageTimer_.start();
    if (scanner_) {
        using S = DiskScannerService;
        for (auto signal :
             {&S::isScanningJunkChanged, &S::lastScanDurationSecondsChanged, &S::storageReportChanged}) {
            connect(scanner_, signal, this, &CoverageSummaryModel::read);
        }
    }
    read();
}

// Replaces the clock that ages are measured against. `now` must hold a callable: calling an empty
// std::function throws.
void CoverageSummaryModel::setNow(std::function<QDateTime()> now) {
    now_ = std::move(now);
    read();
}

void CoverageSummaryModel::read() {
    if (!scanner_) return;
    const DiskScannerService& s = *scanner_;
    // The duration only tells whether an analysis has ever ended.
    const bool ended = s.lastScanDurationSeconds().has_value();
    // Running is tested first, since the duration of an earlier analysis may still be set during a
    // new one. Age, coverage, issues and places are filled only for `Done` and stay empty in the
    // other two states.
    State state = s.isScanningJunk() ? Running : ended ? Done : NeverRun;
    QString note;
    QString age;
    QString coverage;
    QStringList issues;
    QStringList locations;
    if (state == Running) {
        note = ended ? QStringLiteral("Os resultados anteriores permanecem visíveis até a análise terminar.")
                     : QStringLiteral("Consultando locais conhecidos. Áreas sem acesso serão indicadas.");
    } else if (state == Done) {
        const StorageReport& report = s.storageReport();
        // A duration at every age ("há 20 segundos", "há 1 dia"), never "agora" or "ontem".
        age = QStringLiteral("Última análise há ") +
              elapsedDuration(dateTimeOf(report.scannedAt).secsTo(now_()));
        coverage = QStringLiteral("· ") + QString::fromStdString(report.coverageLabel());
        for (const auto& issue : report.issues) issues << QString::fromStdString(issue);
        // The catalog also probes the other system's places (~/Library...),
        // which are never there here: places that do not exist are counted,
        // not listed, so the list names only what this computer holds.
        qint64 absent = 0;
        for (const auto& check : report.locationChecks) {
            if (check.state == LocationState::absent) {
                ++absent;
                continue;
            }
            locations << fromUtf8(title(check.state)) + QStringLiteral(" · ") +
                             QString::fromStdString(check.path);
        }
        // Of 5 checks with 2 absent, the list gets three lines and this closing one with the
        // count.
        if (absent > 0) {
            locations << amountOf(absent, {"local conhecido não existe", "locais conhecidos não existem"}) +
                             QStringLiteral(" neste computador.");
        }
    }
    // Most timer ticks may change no text; returning here spares the views a needless update.
    if (state == state_ && note == runningNote_ && age == ageText_ && coverage == coverageText_ &&
        issues == issues_ && locations == locationLines_) {
        return;
    }
    state_ = state;
    runningNote_ = std::move(note);
    ageText_ = std::move(age);
    coverageText_ = std::move(coverage);
    issues_ = std::move(issues);
    locationLines_ = std::move(locations);
    emit changed();
}

}  // namespace tidvane::ui
