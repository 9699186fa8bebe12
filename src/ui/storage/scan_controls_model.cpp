/*
 * Feeds the controls under a scan button from the scanner service and passes the user's actions
 * back to it. Everything shown goes through read(): the scanner's signals, the timer, a new area
 * and a new clock all lead there. It takes the current area's values, has scanActivityLine and
 * scanSummaryText word them, and emits changed only when a stored value differs. The actions do
 * not touch those stored values; they call the scanner and rely on its signals to bring the result
 * back. The scanner is held by a guarded pointer, so each use tests it first.
 */
#include "ui/storage/scan_controls_model.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

#include "model/finding_presentation.h"
#include "model/scan_depth.h"
#include "platform/paths.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/texts.h"
#include "ui/foundation/workspace.h"

namespace tidvane::ui {
namespace {

QStringList toStringList(const std::vector<std::string>& paths) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(paths.size()));
    for (const auto& path : paths) list << QString::fromStdString(path);
    return list;
}

// Duplicates leaves the switch for the last return, so the function also returns a value for a
// number outside the enum.
ScanArea serviceArea(ScanControlsModel::Area area) {
    switch (area) {
        case ScanControlsModel::Storage:
            return ScanArea::storage;
        case ScanControlsModel::Map:
            return ScanArea::map;
        case ScanControlsModel::Duplicates:
            break;
    }
    return ScanArea::duplicates;
}

}  // namespace

ScanActivityLine scanActivityLine(const std::optional<ScanProgress>& progress, const QString& home) {
    ScanActivityLine line;
    // The bar needs progress without a phase and at least one root, which keeps its total above
    // zero. A phase wins over the counters, even when roots are known. With 5 roots completed of
    // 4, the value is held at 4 of 4.
    if (progress && !progress->phase && progress->totalRoots >= 1) {
        line.determinate = true;
        line.total = static_cast<double>(progress->totalRoots);
        // A read may count a root twice when it continues; the bar stays full.
        line.value = static_cast<double>(std::min(progress->completedRoots, progress->totalRoots));
        line.entriesText = groupedInteger(progress->entries) + QStringLiteral(" itens lidos");
        line.path = homeRelativePath(QString::fromStdString(progress->path), home);
        return line;
    }
    // Reached with a phase, with no progress yet, or with progress that has no roots so far; the
    // last two share the preparing text.
    line.text = progress && progress->phase ? QString::fromStdString(*progress->phase)
                                            : QStringLiteral("Preparando a análise…");
    return line;
}

QString scanSummaryText(ScanArea area, const std::optional<platform::Date>& date,
                        const std::optional<double>& durationSeconds, bool resumable, const QDateTime& now) {
    // Without a date the other details are ignored, so a resumable read that has no date still
    // gets the never-read text.
    if (!date) {
        return area == ScanArea::storage ? QStringLiteral("Analisar só lê o disco: nada é apagado sem você confirmar.")
                                         : QStringLiteral("Nenhuma leitura feita ainda.");
    }
    QString text = QStringLiteral("Analisado ") + relativeDate(dateTimeOf(*date), now);
    // read() passes the storage duration whatever the area, so this test is what keeps it out of
    // the map and duplicates lines. A duration of 12.5 is shown as 13 s.
    if (area == ScanArea::storage && durationSeconds) {
        // llround rounds halves away from zero.
        text += QStringLiteral(" em %1 s").arg(std::llround(*durationSeconds));
    }
    if (resumable) text += QStringLiteral(" · leitura parcial");
    return text;
}

// Current /b, /a with chosen /a, /c gives /a, /b, /c: the second /a is dropped, then the rest is
// sorted.
std::vector<std::string> mergedStorageRoots(const std::vector<std::string>& current, const QStringList& chosen) {
    struct Entry {
        std::string path;
        std::string canonical;
    };
    std::vector<Entry> entries;
    auto add = [&](std::string path) {
        // Repeats are found by the exact path, not by the canonical form, so two spellings of one
        // name both stay in the list.
        const bool listed = std::any_of(entries.begin(), entries.end(),
                                        [&](const Entry& entry) { return entry.path == path; });
        if (listed) return;
        // Worked out once per entry and stored beside the path, so the sort need not recompute it
        // at each comparison. It must come before the path is moved on the next line.
        std::string canonical = path_nesting::canonicalForm(path);
        entries.push_back({std::move(path), std::move(canonical)});
    };
    for (const auto& path : current) add(path);
    for (const auto& path : chosen) add(path.toStdString());
    // UTF-8 byte order is code point order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.canonical < b.canonical; });
    std::vector<std::string> merged;
    merged.reserve(entries.size());
    for (auto& entry : entries) merged.push_back(std::move(entry.path));
    return merged;
}

ScanControlsModel::ScanControlsModel(QObject* parent)
    : ScanControlsModel(appServices().scanner.data(), Storage, QString::fromStdString(platform::homeDirectory()),
                        parent) {}

// now_ has to be set before the body runs, because read() calls it. Without a scanner the fields
// keep their defaults: nothing scanning, empty texts, quick depth.
ScanControlsModel::ScanControlsModel(DiskScannerService* scanner, Area area, QString home, QObject* parent)
    : QObject(parent), scanner_(scanner), area_(area), home_(std::move(home)),
      now_([] { return QDateTime::currentDateTime(); }) {
    ageTimer_.setInterval(kAgeRefreshMilliseconds);
    connect(&ageTimer_, &QTimer::timeout, this, &ScanControlsModel::read);
    ageTimer_.start();
    connectScanner();
    read();
}

void ScanControlsModel::connectScanner() {
    // The connections are made once, from the constructor, and scanner_ is not replaced later.
    // When read() starts to use another scanner member, its change signal belongs in the list
    // below. The list needs one common pointer type, so a signal with different parameters needs
    // its own connect.
    if (!scanner_) return;
    using S = DiskScannerService;
    // Every member any area reads: a change of another area's member only
    // recomputes, and nothing is signalled unless a shown value changed.
    for (auto signal : {&S::isScanningJunkChanged, &S::scanProgressChanged, &S::canContinueScanChanged,
                        &S::snapshotDateChanged, &S::lastScanDurationSecondsChanged, &S::additionalScanRootsChanged,
                        &S::scanDepthChanged, &S::isScanningDiskMapChanged, &S::mapProgressChanged,
                        &S::canContinueMapChanged, &S::mapSnapshotDateChanged, &S::isScanningDuplicatesChanged,
                        &S::duplicateProgressChanged, &S::canContinueDuplicatesChanged,
                        &S::duplicateInventoryChanged, &S::duplicateRootsChanged}) {
        connect(scanner_, signal, this, &ScanControlsModel::read);
    }
}

void ScanControlsModel::setArea(Area area) {
    if (area_ == area) return;
    // Stored before the signal and before read(), since both the listeners and read() choose their
    // values by area_.
    area_ = area;
    emit areaChanged();
    read();
}

// `now` must hold a callable: read() calls it without testing it.
void ScanControlsModel::setNow(std::function<QDateTime()> now) {
    now_ = std::move(now);
    read();
}

void ScanControlsModel::read() {
    // Once the scanner is gone the last values stay as they are.
    if (!scanner_) return;
    const DiskScannerService& s = *scanner_;
    bool scanning = false;
    bool resumable = false;
    std::optional<ScanProgress> progress;
    std::optional<platform::Date> date;
    switch (area_) {
        case Storage:
            scanning = s.isScanningJunk();
            progress = s.scanProgress();
            resumable = s.canContinueScan();
            date = s.snapshotDate();
            break;
        case Map:
            scanning = s.isScanningDiskMap();
            progress = s.mapProgress();
            resumable = s.canContinueMap();
            date = s.mapSnapshotDate();
            break;
        case Duplicates:
            scanning = s.isScanningDuplicates();
            progress = s.duplicateProgress();
            resumable = s.canContinueDuplicates();
            date = s.duplicateSnapshotDate();
            break;
    }
    ScanActivityLine activity = scanActivityLine(progress, home_);
    QString summary = scanSummaryText(serviceArea(area_), date, s.lastScanDurationSeconds(), resumable, now_());
    // Follows the same order as scanSummaryText: no date means no symbol, even for a resumable
    // read, so the symbol and the text agree.
    QString symbol = !date ? QString()
                     : resumable ? QStringLiteral("exclamationmark.circle")
                                 : QStringLiteral("checkmark.circle");
    const int depth = s.scanDepth() == ScanDepth::deep ? 1 : 0;
    QStringList additional = toStringList(s.additionalScanRoots());
    QStringList duplicates = toStringList(s.duplicateRoots());

    // Compares each stored value, so a timer tick that leaves the relative date's wording
    // unchanged emits nothing. A field added to the model belongs both in this test and in the
    // assignments below; missing from the test, a change to it alone would be lost.
    if (scanning == scanning_ && resumable == resumable_ && activity == activity_ && summary == summaryText_ &&
        symbol == summarySymbol_ && depth == depth_ && additional == additionalRoots_ &&
        duplicates == duplicateRoots_) {
        return;
    }
    scanning_ = scanning;
    resumable_ = resumable;
    activity_ = std::move(activity);
    summaryText_ = std::move(summary);
    summarySymbol_ = std::move(symbol);
    depth_ = depth;
    additionalRoots_ = std::move(additional);
    duplicateRoots_ = std::move(duplicates);
    // Emitted after all the fields are stored, so a listener reading several properties gets them
    // from the same pass.
    emit changed();
}

// depth_ is not set here; it follows when the scanner reports the change and read() runs. A number
// other than 1 counts as quick.
void ScanControlsModel::setDepth(int depth) {
    if (!scanner_) return;
    scanner_->setScanDepth(depth == 1 ? ScanDepth::deep : ScanDepth::quick);
}

// The values 0 and 1 must match the mapping in setDepth() and read().
QVariantList ScanControlsModel::depthOptions() const {
    return {
        QVariantMap{{QStringLiteral("text"), QStringLiteral("Rápida · locais conhecidos de limpeza")},
                    {QStringLiteral("value"), 0}},
        QVariantMap{{QStringLiteral("text"), QStringLiteral("Profunda · toda a pasta pessoal")},
                    {QStringLiteral("value"), 1}},
    };
}

QString ScanControlsModel::folderButtonTitle() const {
    switch (area_) {
        case Storage:
            return QStringLiteral("Incluir outra pasta…");
        case Duplicates:
            return QStringLiteral("Escolher pastas…");
        case Map:
            break;
    }
    return {};
}

QString ScanControlsModel::duplicateRootsLine() const {
    return area_ == Duplicates ? duplicateRoots_.join(QStringLiteral(" · ")) : QString();
}

void ScanControlsModel::pause() {
    if (scanner_) scanner_->pauseScan(serviceArea(area_));
}

// Does not test resumable_ itself; continueShown is what tells the view when to offer the button.
void ScanControlsModel::continueScan() {
    if (!scanner_) return;
    // The task runs on; the service refuses while another operation is busy,
    // and what follows arrives through its signals.
    switch (area_) {
        case Storage:
            (void)scanner_->analyzeStorage(true);
            break;
        case Map:
            (void)scanner_->continueDiskMap();
            break;
        case Duplicates:
            (void)scanner_->analyzeDuplicates(true);
            break;
    }
}

void ScanControlsModel::chooseFolder() {
    Workspace* workspace = Workspace::instance();
    // The map is refused before asking, because applyChosenFolders would do nothing with the
    // answer.
    if (!workspace || !scanner_ || area_ == Map) return;
    // The callback may run after this model is destroyed; the guarded pointer is then null and the
    // choice is dropped. The area is looked up when the answer arrives, not when the question is
    // asked.
    const QPointer<ScanControlsModel> self(this);
    workspace->chooseFolders(QStringLiteral("Incluir na análise"), true, [self](QStringList paths) {
        if (self) self->applyChosenFolders(paths);
    });
}

void ScanControlsModel::applyChosenFolders(const QStringList& paths) {
    // Stopping on an empty choice matters for duplicates: an empty list is what
    // useDefaultFolders() sends, so a cancelled dialog would otherwise discard the chosen folders.
    if (!scanner_ || paths.isEmpty()) return;
    if (area_ == Storage) {
        scanner_->setAdditionalScanRoots(mergedStorageRoots(scanner_->additionalScanRoots(), paths));
    } else if (area_ == Duplicates) {
        // The new list replaces the old one in the order chosen, without the merging or sorting
        // that storage folders get.
        std::vector<std::string> roots;
        for (const auto& path : paths) roots.push_back(path.toStdString());
        scanner_->setDuplicateRoots(std::move(roots));
    }
}

void ScanControlsModel::removeAdditionalRoot(const QString& path) {
    if (!scanner_) return;
    std::vector<std::string> roots = scanner_->additionalScanRoots();
    // Only exact matches leave the list; for a path that is not in it, the same list is set again.
    std::erase(roots, path.toStdString());
    scanner_->setAdditionalScanRoots(std::move(roots));
}

void ScanControlsModel::useDefaultFolders() {
    if (scanner_ && area_ == Duplicates) scanner_->setDuplicateRoots({});
}

}  // namespace tidvane::ui
