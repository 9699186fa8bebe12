// One analysis driven through the service as the screens drive it, with the
// real engine and the real read worker over a generated home; sizes checked
// against du.

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QSignalSpy>

#include <unistd.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis_test_home.h"
#include "analysis/main_catalog.h"
#include "inspection/inspection_command.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/byte_units.h"

namespace tidvane {
namespace {

using test::GB;

// Allocated bytes of one path as du counts them.
std::int64_t duBytes(const std::string& path) {
    const auto result = InspectionCommand::run("/usr/bin/du", {"-s", "-B1", path}, 60);
    EXPECT_EQ(result.exitCode, 0) << result.error;
    return std::stoll(result.output.substr(0, result.output.find('\t')));
}

class ServiceEndToEnd : public test::AnalysisHomeTest {
protected:
    // A cache folder of `files` files of `bytes` bytes each, last changed two hours ago.
    std::string cacheFolder(const std::string& relative, int files, std::size_t bytes) {
        const std::string folder = dir_.makeDir("home/" + relative);
        for (int i = 0; i < files; ++i) {
            dir_.writeFile("home/" + relative + "/sub/entry-" + std::to_string(i), std::string(bytes, 'z'));
        }
        test::setModifiedAgo(folder + "/sub", std::chrono::hours(2));
        test::setModifiedAgo(folder, std::chrono::hours(2));
        return folder;
    }

    // The engine with a small catalog of the generated home and no outside tools.
    StorageAnalysisEngine engine(std::vector<std::pair<std::string, CatalogRow>> rows) {
        return storageAnalysisEngine([this, rows] {
            AnalysisHooks hooks;
            hooks.home = home();
            hooks.catalogs = {{std::nullopt, [rows](IntelligentStorageScanner& scanner) {
                                   for (const auto& [url, row] : rows) scanner.append(url, row);
                               }}};
            hooks.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
            hooks.freeSpace = [this](const std::string&) { return freeBytes_; };
            return hooks;
        });
    }

    std::int64_t freeBytes_ = 50 * GB;
};

TEST_F(ServiceEndToEnd, AnAnalysisOfAGeneratedHomePublishesMeasuredFindingsAndThenTheirGrowth) {
    const std::string pip = cacheFolder(".cache/pip", 40, 10'000);
    const std::string logs = cacheFolder("Library/Logs/app", 5, 3'000);
    test::ServiceFixture fixture;
    fixture.context.analysisEngine =
        engine({{pip, {.title = "pip", .category = JunkCategory::devCaches}},
                {logs, {.title = "Logs do app", .category = JunkCategory::userLogs}}});
    const auto service = fixture.makeService();
    QSignalSpy progress(service.get(), &DiskScannerService::scanProgressChanged);
    QSignalSpy busy(service.get(), &DiskScannerService::isScanningJunkChanged);

    QCoro::waitFor(service->analyzeStorage(false));
    QCoreApplication::processEvents();

    const StorageReport first = service->storageReport();
    for (const std::string& path : {pip, logs}) {
        SCOPED_TRACE(path);
        const StorageFinding* finding = first.findingAt(path);
        ASSERT_NE(finding, nullptr);
        EXPECT_TRUE(finding->measurement.complete);
        EXPECT_EQ(finding->measurement.allocatedBytes, duBytes(path));
    }
    EXPECT_EQ(first.freeBytes, 50 * GB);
    EXPECT_GT(progress.count(), 0);
    EXPECT_EQ(busy.count(), 2);
    EXPECT_FALSE(service->isScanningJunk());
    EXPECT_EQ(service->snapshotDate(), first.scannedAt);  // the client's first pass dates both
    EXPECT_EQ(service->storageInventory(), nullptr);      // released with its folders
    EXPECT_EQ(service->lastScanDate(), test::fixedNow());
    EXPECT_FALSE(service->previousScanDate().has_value());
    EXPECT_TRUE(service->storageGrowth().empty());

    // The cache grows by a megabyte; the next analysis measures it against the first.
    const std::int64_t pipBefore = duBytes(pip);
    dir_.writeFile("home/.cache/pip/sub/wheel.whl", std::string(1'048'576, 'w'));
    test::setModifiedAgo(pip + "/sub", std::chrono::hours(2));
    freeBytes_ = 49 * GB;
    QCoro::waitFor(service->analyzeStorage(false));

    ASSERT_EQ(service->storageGrowth().size(), 1U);
    const StorageGrowth& grown = service->storageGrowth()[0];
    EXPECT_EQ(grown.id, pip);
    EXPECT_FALSE(grown.isNew);
    EXPECT_EQ(grown.delta, duBytes(pip) - pipBefore);
    ASSERT_TRUE(service->previousScanDate().has_value());
    EXPECT_NEAR(platform::toReferenceSeconds(*service->previousScanDate()),
                platform::toReferenceSeconds(first.scannedAt), 1e-6);
    EXPECT_EQ(service->freeSpaceDelta(), -1 * GB);
    EXPECT_NE(service->snapshotDate(), first.scannedAt);
}

// Fedora Silverblue and other image-based systems reach every home through
// /home -> /var/home. The whole analysis, with the real catalog and worker,
// offers that home's caches, keeps what lies below a link inside the home
// preserved, and the review of an offered cache keeps it offered and selected.
TEST_F(ServiceEndToEnd, AHomeReachedThroughALinkIsAnalysedAsAnyOther) {
    const std::string real = dir_.makeDir("system/var-home/u");
    ASSERT_EQ(::symlink("var-home", (dir_ / "system/home").c_str()), 0);
    const std::string linkedHome = dir_ / "system/home/u";
    const auto cache = [&](const std::string& relative) {
        for (int i = 0; i < 8; ++i) {
            dir_.writeFile("system/var-home/u/" + relative + "/entry-" + std::to_string(i), std::string(10'000, 'z'));
        }
        test::setTreeModifiedAgo(real + "/" + relative, std::chrono::hours(2));
        return linkedHome + "/" + relative;
    };
    const std::string pip = cache(".cache/pip");
    const std::string editor = cache(".config/Code/CachedData");
    // An editor folder that is a link inside the home: what lies below it stays.
    cache("portable/cursor/CachedData");
    ASSERT_EQ(::symlink((real + "/portable/cursor").c_str(), (real + "/.config/Cursor").c_str()), 0);
    const std::string linkInside = linkedHome + "/.config/Cursor/CachedData";

    test::ServiceFixture fixture;
    fixture.context.home = linkedHome;
    fixture.context.captureUsage = [] { return FileUsageSnapshot{}; };
    fixture.context.analysisEngine = storageAnalysisEngine([&] {
        AnalysisHooks hooks;
        hooks.home = linkedHome;
        hooks.catalogs = {{std::nullopt, scanFiles}};
        hooks.captureUsage = [](const ScanControl&) { return FileUsageSnapshot{}; };
        hooks.simulatorDeviceList = [](const ScanControl&) {
            return InspectionCommandResult{.output = R"({"devices":{}})", .error = "", .exitCode = 0};
        };
        hooks.freeSpace = [](const std::string&) { return 50 * GB; };
        return hooks;
    });
    const auto service = fixture.makeService();
    QCoro::waitFor(service->analyzeStorage(false));

    const StorageReport report = service->storageReport();
    const StorageFinding* pipFinding = report.findingAt(pip);
    const StorageFinding* editorFinding = report.findingAt(editor);
    const StorageFinding* linkFinding = report.findingAt(linkInside);
    ASSERT_NE(pipFinding, nullptr);
    ASSERT_NE(editorFinding, nullptr);
    ASSERT_NE(linkFinding, nullptr);
    // A user cache: recreated by its program, offered as a plain candidate.
    EXPECT_EQ(pipFinding->disposition, StorageDisposition::candidate);
    EXPECT_EQ(pipFinding->reason, "Recriável; sem uso detectado. Uso será conferido novamente ao limpar.");
    EXPECT_EQ(pipFinding->measurement.allocatedBytes, duBytes(real + "/.cache/pip"));
    EXPECT_EQ(editorFinding->title, "VS Code · CachedData");
    EXPECT_EQ(editorFinding->disposition, StorageDisposition::candidate);
    EXPECT_EQ(editorFinding->reason, "Recriável; sem uso detectado. Uso será conferido novamente ao limpar.");
    EXPECT_EQ(linkFinding->disposition, StorageDisposition::protected_);
    EXPECT_EQ(linkFinding->reason, "Link simbólico preservado.");

    QCoro::waitFor(service->prepareFileReview({pip}, "Arquivos grandes", "O item escolhido será removido."));
    ASSERT_TRUE(service->cleanupRequest().has_value());
    const auto& reviewed = std::get<CleanupRequest::Files>(service->cleanupRequest()->target).findings;
    ASSERT_EQ(reviewed.size(), 1U);
    EXPECT_EQ(reviewed[0].disposition, StorageDisposition::review);
    EXPECT_EQ(service->cleanupRequest()->initialSelection, (std::set<std::string>{pip}));
}

}  // namespace
}  // namespace tidvane
