// The uninstall and leftover choices of the uninstaller and leftovers
// sections become review requests. Nothing is removed here: the review
// preparation measures and judges every location again, and only a confirmed
// review removes anything, each item verified once more right before.
#include "services/scanner/disk_scanner_service.h"

namespace tidvane {

QCoro::Task<bool> DiskScannerService::uninstallApp(InstalledApp app) {
    std::vector<std::string> urls{app.bundleURL};
    for (const auto& file : app.relatedFiles) {
        if (file.isSelected) urls.push_back(file.url);
    }
    QCoro::Task<> review = prepareFileReview(
        std::move(urls), "Desinstalar " + app.name,
        "A remoção pode apagar o aplicativo, suas configurações e dados selecionados. Revise cada item.",
        true);
    co_await review;
    co_return false;
}

// A selected group counts whole: its files are the remains of one app, and
// the review sheet is where single files are kept back. Each file says what
// its kind of remains is: a launcher holds no settings or history.
QCoro::Task<std::int64_t> DiskScannerService::cleanSelectedLeftovers() {
    std::vector<std::string> urls;
    std::map<std::string, std::string> consequences;
    for (const auto& group : leftoverGroups_) {
        if (!group.isSelected) continue;
        for (const auto& file : group.files) {
            urls.push_back(file.url);
            consequences.emplace(file.url, removalConsequence(file.kind));
        }
    }
    QCoro::Task<> review =
        prepareFileReview(std::move(urls), "Restos de aplicativos",
                          std::string(removalConsequence(LeftoverKind::data)), true, std::move(consequences));
    co_await review;
    co_return 0;
}

}  // namespace tidvane
