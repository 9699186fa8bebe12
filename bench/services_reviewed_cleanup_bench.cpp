// One reviewed cleanup of the listed items, as the review sheet runs it, for
// bench/reviewed-cleanup-bench to time beside `gio trash` and `trash-put`:
//
//   services_reviewed_cleanup_bench --items FILE [--permanent]
//
// FILE lists one absolute path a line. Each becomes a finding the way a
// review offers it (its identity and size read now), and the scanner service
// with the real system's seams removes them: every item goes through the
// re-guard, a fresh measurement (in process for a file or a small folder on
// a local disk, else by the read worker), the usage test against a real
// capture of what every process has open (read from /proc), the safety gate
// twice and the identity checks before it is moved. The home folder is $HOME, the Trash $XDG_DATA_HOME/Trash.
//
// Prints the rows that succeeded and failed (and the first failure) on
// standard error; exits 1 unless every item was removed.
#include <QCoreApplication>
#include <QCoroTask>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "services/scanner/disk_scanner_service.h"

namespace {

tidvane::StorageFinding findingFor(const std::string& path) {
    tidvane::StorageFinding finding;
    finding.url = path;
    finding.title = path.substr(path.find_last_of('/') + 1);
    finding.category = tidvane::JunkCategory::userCaches;
    finding.identity = tidvane::FileIdentity::read(path);
    finding.measurement.allocatedBytes = 4096;
    finding.measurement.complete = true;
    finding.disposition = tidvane::StorageDisposition::review;
    return finding;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype itemsAt = arguments.indexOf("--items");
    if (itemsAt < 0 || itemsAt + 1 >= arguments.size()) {
        std::cerr << "usage: services_reviewed_cleanup_bench --items FILE [--permanent]\n";
        return 64;
    }
    const auto mode = arguments.contains("--permanent") ? tidvane::RemovalMode::permanent
                                                        : tidvane::RemovalMode::trash;
    std::vector<tidvane::StorageFinding> findings;
    std::set<std::string> selection;
    std::ifstream list(arguments[itemsAt + 1].toStdString());
    for (std::string path; std::getline(list, path);) {
        if (path.empty()) continue;
        findings.push_back(findingFor(path));
        selection.insert(path);
    }

    tidvane::DiskScannerService service;
    const tidvane::CleanupOutcome outcome = QCoro::waitFor(service.performReviewedCleanup(
        {.title = "Arquivos selecionados", .target = tidvane::CleanupRequest::Files{std::move(findings)}}, selection,
        mode));
    std::size_t removed = 0;
    const tidvane::CleanupResultRow* firstFailure = nullptr;
    for (const auto& row : outcome.rows) {
        if (row.success) {
            ++removed;
        } else if (firstFailure == nullptr) {
            firstFailure = &row;
        }
    }
    std::cerr << removed << " removed, " << outcome.rows.size() - removed << " preserved";
    if (firstFailure != nullptr) std::cerr << " (" << firstFailure->id << ": " << firstFailure->message << ")";
    std::cerr << '\n';
    return removed == selection.size() && outcome.rows.size() == selection.size() ? 0 : 1;
}
