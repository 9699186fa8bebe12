/*
 * Drives HomeModel over the scanner, monitor and guardian of HomeServices and checks what the home
 * screen reads from it: regions, texts, tones and the cleanup plan. State is either set straight
 * on the services or reached through analyze() and appeared(), whose work finishes later and is
 * awaited with waitFor. Where the middle of that work matters, held.hold() keeps it from
 * finishing. The model is given plain pointers, so the services are declared before it and outlive
 * it.
 */
#include "ui/home/home_model.h"

#include <gtest/gtest.h>
#include <QSignalSpy>

#include <limits>

#include "ui/home/home_fixture.h"
#include "ui/support/screen_window.h"
#include "support/byte_units.h"

namespace tidvane::ui {
namespace {

// Each call gives the same identity, which is enough for tests that use one finding at a time.
StorageFinding safeCache(const std::string& path, std::int64_t bytes) {
    StorageFinding finding;
    finding.url = path;
    finding.title = "Cache";
    finding.category = JunkCategory::userCaches;
    finding.measurement = {.allocatedBytes = bytes, .logicalBytes = bytes, .complete = true};
    finding.disposition = StorageDisposition::candidate;
    finding.identity = FileIdentity{.device = 1, .inode = 42, .stamp = 7};
    return finding;
}

// Which regions stand and what the disk card's button says, per scanner state.
TEST(HomeModel, RegionsAndButtonPerState) {
    struct Case {
        const char* why;
        bool scanned;
        bool scanning;
        bool cleaning;
        bool firstRun;
        bool cards;
        const char* title;
        bool enabled;
    };
    // The first-run region stands while there is neither an analysis nor one running, and the
    // cards stay up while an analysis is repeated. A running cleanup disables the button but
    // leaves its title alone.
    const Case cases[] = {
        {"no analysis, idle", false, false, false, true, false, "Analisar agora", true},
        {"the first analysis runs", false, true, false, false, false, "Analisando…", false},
        {"no analysis, a cleanup runs", false, false, true, true, false, "Analisar agora", false},
        {"after an analysis", true, false, false, false, true, "Analisar de novo", true},
        {"analysing again", true, true, false, false, true, "Analisando…", false},
        {"after an analysis, a cleanup runs", true, false, true, false, true, "Analisar de novo", false},
    };
    for (const Case& c : cases) {
        test::HomeServices services;
        HomeModel home(services.scanner.get(), services.monitor, services.guardian);
        // State is set after the model exists, so the getters have to follow the scanner rather
        // than a value read at construction.
        if (c.scanned) services.scanner->setLastScanDate(test::fixedNow());
        services.scanner->setIsScanningJunk(c.scanning);
        services.scanner->setIsCleaningJunk(c.cleaning);
        EXPECT_EQ(home.hasScan(), c.scanned) << c.why;
        EXPECT_EQ(home.showsFirstRun(), c.firstRun) << c.why;
        // Read by property name, as QML does; a missing property would come back as false.
        EXPECT_EQ(home.property("showsAnalysisCards").toBool(), c.cards) << c.why;
        EXPECT_EQ(home.analyzeTitle(), QString::fromUtf8(c.title)) << c.why;
        EXPECT_EQ(home.analyzeEnabled(), c.enabled) << c.why;
    }
}

// The disk card's texts and status for the monitor's live readings and the
// guardian's threshold.
TEST(HomeModel, DiskCardTexts) {
    struct Case {
        const char* why;
        std::int64_t total;
        std::int64_t free;
        std::int64_t thresholdGB;
        const char* freeText;
        const char* totalText;
        const char* ring;
        const char* status;
        const char* statusTone;
        const char* ringTone;
        bool advice;
    };
    // Sizes in the texts are decimal while the threshold counts in GiB: 10 GiB free reads 10,74 GB
    // and lies under 15. Percentages are cut, not rounded: (500 - 10.74) / 500 is 97.85 % and
    // shows 97%. Critical does not depend on the threshold: with 4 GiB free and a limit of 3 the
    // ring is red, but no advice is given.
    const Case cases[] = {
        {"no sample yet", 0, 0, 15, "0 MB livres", "de 0 MB · 0% ocupado", "0%", "Espaço saudável", "green",
         "blue", false},
        {"67.6 % used: the text and the ring both cut", 1'000'000'000'000, 324'000'000'000, 15,
         "324 GB livres", "de 1 TB · 67% ocupado", "67%", "Espaço saudável", "green", "blue", false},
        {"low", 500'000'000'000, 10 * test::GiB, 15, "10,74 GB livres", "de 500 GB · 97% ocupado", "97%",
         "Pouco espaço", "orange", "orange", true},
        {"critical", 500'000'000'000, 4 * test::GiB, 15, "4,29 GB livres", "de 500 GB · 99% ocupado", "99%",
         "Espaço crítico", "red", "red", true},
        {"3 GB: critical without the advice", 500'000'000'000, 4 * test::GiB, 3, "4,29 GB livres",
         "de 500 GB · 99% ocupado", "99%", "Espaço crítico", "red", "red", false},
        {"a stored threshold too large for bytes: the largest offered, as the guardian reads it",
         500'000'000'000, 1 * test::GiB, std::numeric_limits<qint64>::max(), "1,07 GB livres",
         "de 500 GB · 99% ocupado", "99%", "Espaço crítico", "red", "red", true},
    };
    for (const Case& c : cases) {
        test::HomeServices services;
        services.guardian->setLowSpaceThresholdGB(c.thresholdGB);
        HomeModel home(services.scanner.get(), services.monitor, services.guardian);
        // Without a sample the model reports zero bytes, yet the status stays healthy: a missing
        // reading is not taken for a full disk.
        if (c.total > 0) services.sampleDisk(c.total, c.free);
        EXPECT_EQ(home.freeText(), QString::fromUtf8(c.freeText)) << c.why;
        EXPECT_EQ(home.totalText(), QString::fromUtf8(c.totalText)) << c.why;
        EXPECT_EQ(home.ringText(), QString::fromUtf8(c.ring)) << c.why;
        // chopped(1) takes off the percent sign, so "67%" becomes "67 por cento".
        EXPECT_EQ(home.ringAccessibleName(),
                  QString::fromUtf8(c.ring).chopped(1) + " por cento do disco ocupado")
            << c.why;
        EXPECT_EQ(home.statusText(), QString::fromUtf8(c.status)) << c.why;
        EXPECT_EQ(home.statusTone(), QString::fromUtf8(c.statusTone)) << c.why;
        EXPECT_EQ(home.ringTone(), QString::fromUtf8(c.ringTone)) << c.why;
        EXPECT_EQ(home.isLowDisk(), c.advice) << c.why;
    }
}

TEST(HomeModel, AdviceNamesTheThreshold) {
    test::HomeServices services;
    services.guardian->setLowSpaceThresholdGB(20);
    HomeModel home(services.scanner.get(), services.monitor, services.guardian);
    // One byte under 20 GiB, the largest value that lies below the limit.
    services.sampleDisk(500'000'000'000, 20 * test::GiB - 1);
    EXPECT_TRUE(home.isLowDisk());
    EXPECT_EQ(home.adviceText(),
              "Abaixo do seu limite de 20 GB. Com o disco cheio, apague direto em vez de usar a Lixeira: ela "
              "continua ocupando espaço.");
    EXPECT_DOUBLE_EQ(home.ringArc(), services.monitor->diskUsedPercent() / 100);
}

// Showing the screen marks the dashboard and lists a never-listed Trash once;
// leaving clears the mark at once, even while that listing runs.
TEST(HomeModel, AppearanceListsTheTrashOnceAndLeavingClearsTheMark) {
    test::HomeServices services;
    int listings = 0;
    // The signal also fires when the listing ends, so only the change to true is counted.
    QObject::connect(services.scanner.get(), &DiskScannerService::isScanningTrashChanged, [&] {
        if (services.scanner->isScanningTrash()) ++listings;
    });
    {
        HomeModel home(services.scanner.get(), services.monitor, services.guardian);
        // The network may have been read already by now, so the test compares with a starting
        // count.
        const int networkReads = services.readings->networkReads;
        {
            // While held, the listing started by appeared() cannot finish; leaving this block lets
            // it go on.
            const auto hold = services.fixture.held.hold();
            home.appeared();
            EXPECT_TRUE(services.monitor->isDashboardActive());
            EXPECT_GT(services.readings->networkReads, networkReads)
                << "the sample on showing measures the network";
            EXPECT_EQ(listings, 1);
            // Shown again while the listing runs: no second one.
            home.disappeared();
            EXPECT_FALSE(services.monitor->isDashboardActive()) << "cleared while the listing still runs";
            EXPECT_TRUE(services.scanner->isScanningTrash());
            home.appeared();
        }
        ASSERT_TRUE(test::waitFor([&] { return services.scanner->hasScannedTrash(); }));
        home.disappeared();
        // Listed once and empty: showing it again lists nothing.
        home.appeared();
        // Waits a little so that a second listing, if one were started, would have been counted.
        test::ScreenWindow::settle(20);
        EXPECT_EQ(listings, 1);
        EXPECT_TRUE(services.monitor->isDashboardActive());
    }
    // A screen destroyed while shown leaves no mark behind.
    EXPECT_FALSE(services.monitor->isDashboardActive());
}

TEST(HomeModel, AnalyseRunsTheAnalysisThenAQuietTrashListing) {
    test::HomeServices services([](const StorageAnalysisRun&) {
        StorageReport report;
        report.findings = {safeCache("/home/al/.cache/pip", 300'000'000)};
        report.freeBytes = 40 * test::GiB;
        return report;
    });
    HomeModel home(services.scanner.get(), services.monitor, services.guardian);
    QSignalSpy changed(&home, &HomeModel::changed);
    {
        // Holds the analysis midway so that the running title and the hidden first-run region can
        // be checked.
        const auto hold = services.fixture.held.hold();
        home.analyze();
        EXPECT_EQ(home.analyzeTitle(), "Analisando…");
        EXPECT_FALSE(home.showsFirstRun());
    }
    // The Trash listing comes last, so its end means the analysis has finished too.
    ASSERT_TRUE(test::waitFor([&] { return services.scanner->hasScannedTrash(); }));
    EXPECT_EQ(services.engine.runs().size(), 1u);
    EXPECT_TRUE(home.hasScan());
    EXPECT_EQ(home.analyzeTitle(), "Analisar de novo");
    ASSERT_EQ(home.plan().safe.size(), 1u);
    EXPECT_EQ(home.plan().safe[0].url, "/home/al/.cache/pip");
    // The listing that follows an analysis is quiet: it leaves no status message behind.
    EXPECT_FALSE(services.scanner->lastStatusMessage().has_value());
}

// A refused analysis (a restore runs) is still followed by the Trash listing.
TEST(HomeModel, ARefusedAnalysisStillListsTheTrash) {
    test::HomeServices services;
    HomeModel home(services.scanner.get(), services.monitor, services.guardian);
    // During a restore the engine is not called and no analysis is recorded; waiting for the Trash
    // shows that analyze() goes on after the refusal.
    services.scanner->setIsRestoring(true);
    home.analyze();
    ASSERT_TRUE(test::waitFor([&] { return services.scanner->hasScannedTrash(); }));
    EXPECT_TRUE(services.engine.runs().empty());
    EXPECT_FALSE(home.hasScan());
}

// The plan follows the report, the never-clean folders and the idle days,
// never the monitor's samples.
TEST(HomeModel, MonitorSamplesDoNotRebuildThePlan) {
    test::HomeServices services;
    HomeModel home(services.scanner.get(), services.monitor, services.guardian);
    // Construction may already build the plan, so later counts are compared with this one.
    const int built = home.planBuildCount();
    // sampleDisk returns once the refresh is done, so the count can be read without waiting.
    for (int i = 1; i <= 5; ++i) services.sampleDisk(500'000'000'000, i * test::GiB);
    EXPECT_EQ(home.planBuildCount(), built);

    StorageReport report;
    report.findings = {safeCache("/home/al/.cache/pip", 300'000'000)};
    // The model rebuilds within this call, and one new report costs exactly one rebuild.
    services.scanner->setStorageReport(report);
    EXPECT_EQ(home.planBuildCount(), built + 1);
    EXPECT_EQ(home.plan().safe.size(), 1u);

    // The finding lies below this folder, which is enough to exclude it. The number of rebuilds is
    // left open; there only has to be at least one.
    services.guardian->protect("/home/al/.cache");
    EXPECT_GT(home.planBuildCount(), built + 1);
    EXPECT_TRUE(home.plan().safe.empty()) << "a never-clean folder takes the finding out of the plan";
}

}  // namespace
}  // namespace tidvane::ui
