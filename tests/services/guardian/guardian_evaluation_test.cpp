// The guardian's tick and evaluation: when it analyses, when it notifies,
// when it cleans on its own, and what it never touches.
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include <filesystem>
#include <functional>

#include "services/guardian/guardian_fixture.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using test::GiB;
using test::MiB;

// 10 GiB is 10,737,418,240 bytes, which the notifications below show in decimal units as 10,74 GB.
constexpr std::int64_t low = 10 * GiB;      // below the default 15 GiB
constexpr std::int64_t plenty = 100 * GiB;  // above it

// The tests share one shape: publish a report, set the free space, tick once, then look at the
// analyses run, the notifications posted, the stored defaults and the recorded cleanups. Loops run
// all their cases inside one fixture, so each case must clear or replace whatever the case before
// it could have left behind.
class GuardianEvaluationTest : public test::GuardianTest {
protected:
    // The last alert as stored, written by hand.
    void storeAlert(std::optional<platform::UserDefaults::Value> date,
                    std::optional<platform::UserDefaults::Value> freeBytes) {
        // An absent value leaves its key as it was instead of removing it, so a test that needs a
        // key missing must remove it first. Taking raw values lets a test store one of the wrong
        // type.
        if (date) defaults->set("Tidvane.Guardian.lastAlert", *date);
        if (freeBytes) defaults->set("Tidvane.Guardian.lastAlertFree", *freeBytes);
    }
    // Cleanup announcements land in the same list, so the title's prefix tells the alerts apart.
    // The amount of free space is left out of the match.
    std::size_t lowSpaceAlerts() const {
        std::size_t count = 0;
        for (const auto& posted : notifications->posted) count += posted.title.starts_with("Pouco espaço: ");
        return count;
    }
};

TEST_F(GuardianEvaluationTest, TickAnalysesOnlyWhenTheReportIsStaleOrSpaceFell) {
    struct Case {
        const char* situation;
        std::int64_t free;
        std::optional<double> reportAge;  // none: nothing analysed yet in this run
        // The guardian analysed before at this free space, `reportAge` ago.
        std::optional<std::int64_t> freeAtGuardianScan;
        bool analyses;
    };
    // A report goes stale after 1800 s when space is low and after 10800 s when it is not.
    // Separately, a fall of at least 2 GiB since the guardian's own analysis calls for a new one
    // once the report is 300 s old. The rows sit on both sides of each limit; 15 GiB free with a
    // report of 1800 s stays quiet because low means strictly below the threshold.
    const Case cases[] = {
        {"the first tick of a run analyses", plenty, std::nullopt, std::nullopt, true},
        {"low space, report 1800 s old", low, 1800, std::nullopt, true},
        {"low space, report 1799 s old", low, 1799, std::nullopt, false},
        {"enough space, report 10799 s old", plenty, 10799, std::nullopt, false},
        {"enough space, report 10800 s old", plenty, 10800, std::nullopt, true},
        {"free exactly at the threshold is not low", 15 * GiB, 1800, std::nullopt, false},
        {"no sample yet is not low", 0, 1800, std::nullopt, false},
        {"a fall of 3 GiB on a report 299 s old", 97 * GiB, 299, 100 * GiB, false},
        {"a fall of 3 GiB on a report 300 s old", 97 * GiB, 300, 100 * GiB, true},
        {"a fall of 2 GiB less one byte", 100 * GiB - 2'147'483'647, 400, 100 * GiB, false},
        {"a fall of exactly 2 GiB", 100 * GiB - 2'147'483'648, 400, 100 * GiB, true},
        {"a rise never analyses", 103 * GiB, 400, 100 * GiB, false},
        {"a fall counts only after the guardian's own analysis", 20 * GiB, 400, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // A new scanner and a new guardian forget the previous case: neither an analysis in this
        // run nor the free space seen at one carries over.
        scanner = makeService();
        dropGuardian();
        publishReport({});
        scanner->setLastScanDate(std::nullopt);
        // The preparing tick makes the guardian remember this free space. With 100 GiB here and 97
        // GiB set later, the second tick sees a fall of 3 GiB.
        if (c.freeAtGuardianScan) {
            setFree(*c.freeAtGuardianScan);
            tick();  // analyses: nothing was analysed in this run
        }
        // Set after the preparing tick, so that the second tick meets exactly the age under test
        // and not the date of the analysis just made.
        if (c.reportAge)
            scanner->setLastScanDate(now - std::chrono::duration_cast<platform::Date::duration>(
                                               std::chrono::duration<double>(*c.reportAge)));
        setFree(c.free);
        // Counted after the preparing tick, so only the tick under test enters the difference.
        const std::size_t before = analyses();
        tick();
        EXPECT_EQ(analyses() - before, c.analyses ? 1U : 0U);
    }
}

// Low space with nothing analysed yet would otherwise bring both an analysis and an alert on this
// tick.
TEST_F(GuardianEvaluationTest, NothingRunsWhileMonitoringIsOff) {
    defaults->set("Tidvane.Guardian.monitoring", false);
    setFree(low);
    tick();
    EXPECT_EQ(analyses(), 0U);
    EXPECT_TRUE(notifications->posted.empty());
}

// The guardian counts more operations as busy than an analysis itself does.
TEST_F(GuardianEvaluationTest, ABusyScannerOrAnOpenReviewStopsAnalysesButNotTheAlert) {
    struct Case {
        const char* situation;
        std::function<void(DiskScannerService&)> busy;
    };
    const Case cases[] = {
        {"an analysis or review preparation", [](DiskScannerService& s) { s.setIsScanningJunk(true); }},
        {"a cleanup", [](DiskScannerService& s) { s.setIsCleaningJunk(true); }},
        {"an undo", [](DiskScannerService& s) { s.setIsRestoring(true); }},
        {"a Disk Map map", [](DiskScannerService& s) { s.setIsScanningDiskMap(true); }},
        {"a duplicate search", [](DiskScannerService& s) { s.setIsScanningDuplicates(true); }},
        {"an open review",
         [](DiskScannerService& s) { s.setCleanupRequest(CleanupRequest{.title = "Revisão"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        scanner = makeService();
        dropGuardian();
        notifications->posted.clear();
        // Each case posts an alert and stores its date, which would silence the next case for six
        // hours.
        defaults->remove("Tidvane.Guardian.lastAlert");
        // Everything else here calls for action: the report is older than 1800 s and the item
        // exceeds the 100 MiB a cleanup needs. Only the busy state can hold the guardian back.
        guardian().setAutoCleanSafe(true);
        publishReport({safeFinding("Library/Caches/big", 500 * MiB)}, seconds(4000));
        c.busy(*scanner);
        setFree(low);
        tick();
        // The expected count stays at zero through the whole loop, so an analysis in any case
        // would show up here.
        EXPECT_EQ(analyses(), 0U);
        EXPECT_TRUE(automaticCleanups().empty());
        EXPECT_EQ(lowSpaceAlerts(), 1U);
    }
}

TEST_F(GuardianEvaluationTest, SpaceThatIsNotLowForgetsTheLastAlertDateOnly) {
    // The three values stand for no sample yet, exactly the default threshold, and well above it;
    // none of them counts as low.
    for (const std::int64_t free : {std::int64_t{0}, 15 * GiB, plenty}) {
        SCOPED_TRACE(free);
        storeAlert(now - seconds(60), std::int64_t{12 * GiB});
        publishReport({});
        setFree(free);
        tick();
        // With the date gone, the next time space runs low it is announced at once, even minutes
        // after the last alert. The free space left behind has no effect by itself, since it only
        // matters next to a recent date.
        EXPECT_FALSE(defaults->value("Tidvane.Guardian.lastAlert").has_value());
        EXPECT_EQ(defaults->integerValue("Tidvane.Guardian.lastAlertFree"), 12 * GiB);
        EXPECT_TRUE(notifications->posted.empty());
    }
}

TEST_F(GuardianEvaluationTest, LowSpaceNotifiesAtMostEverySixHoursUnlessSpaceKeepsFalling) {
    using Value = platform::UserDefaults::Value;
    struct Case {
        const char* situation;
        std::optional<Value> lastAlert;
        std::optional<Value> lastAlertFree;
        bool notifies;
    };
    // Six hours are 21600 s, and the limit itself already notifies. Sooner than that, free space
    // must have dropped by at least 2 GiB since the last alert: from 12 GiB to the present 10 GiB
    // is enough, one byte less is not. A missing or unreadable free space cannot prove a fall,
    // while an unreadable date counts as no earlier alert.
    const Case cases[] = {
        {"no earlier alert", std::nullopt, std::nullopt, true},
        {"just under 6 hours ago, 1 GiB lower", now - seconds(21599), low + GiB, false},
        {"exactly 6 hours ago", now - seconds(21600), low + GiB, true},
        {"10 minutes ago, exactly 2 GiB lower", now - seconds(600), low + 2 * GiB, true},
        {"10 minutes ago, 2 GiB less one byte lower", now - seconds(600), low + 2 * GiB - 1, false},
        {"recent alert, free at it missing", now - seconds(600), std::nullopt, false},
        {"recent alert, free at it not a number", now - seconds(600), Value{std::string("muito")}, false},
        {"recent alert, a hand-edited free at it far below zero", now - seconds(600),
         Value{std::numeric_limits<std::int64_t>::min()}, false},
        {"an alert date that is not a date", Value{std::string("ontem")}, low + GiB, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // storeAlert skips absent values, so without these removals a row meant to have no earlier
        // alert would inherit the one stored by the row before.
        defaults->remove("Tidvane.Guardian.lastAlert");
        defaults->remove("Tidvane.Guardian.lastAlertFree");
        notifications->posted.clear();
        storeAlert(c.lastAlert, c.lastAlertFree);
        publishReport({});
        setFree(low);
        tick();
        // Asserted rather than expected, because the title check below calls front(), which needs
        // a posted notification.
        ASSERT_EQ(lowSpaceAlerts(), c.notifies ? 1U : 0U);
        if (c.notifies) {
            // An alert replaces both stored values, so the next early one is measured from here:
            // after this alert at 10 GiB, space must reach 8 GiB or less before the six hours are
            // over. It also replaces an unreadable date with a real one.
            EXPECT_EQ(defaults->dateValue("Tidvane.Guardian.lastAlert"), now);
            EXPECT_EQ(defaults->integerValue("Tidvane.Guardian.lastAlertFree"), low);
            EXPECT_EQ(notifications->posted.front().title, "Pouco espaço: 10,74 GB livres");
        }
    }
}

TEST_F(GuardianEvaluationTest, TheAlertOffersWhatThePlanRecommendsAndNamesTheLargestGrowth) {
    // Three kinds of item add up to the offer: 300 + 200 + 100 MiB are 629,145,600 bytes, shown as
    // 629,1 MB. Had the 900 MiB choice been counted too, the amount would be far larger.
    publishReport({safeFinding("Library/Caches/a", 300 * MiB),
                   idleProjectBuild("dev/app/node_modules", 200 * MiB),
                   unusedDevice("Library/Android/avd/old.avd", 100 * MiB, RemovalMethod::androidAVD()),
                   choiceFinding("Library/Caches/b", 900 * MiB)});
    // Only the larger growth reaches the text: 2 GiB are 2,147,483,648 bytes, shown as 2,15 GB.
    scanner->setStorageGrowth({{.id = home("Movies"), .title = "Filmes", .delta = 2 * GiB},
                               {.id = home("Music"), .title = "Músicas", .delta = GiB}});
    // The period named in the alert is the time since this earlier analysis.
    scanner->setPreviousScanDate(now - std::chrono::hours(3));
    setFree(low);
    tick();
    ASSERT_EQ(notifications->posted.size(), 1U);
    // 600 MiB of safe, idle and unused items; the choice tier is not offered.
    EXPECT_EQ(
        notifications->posted.front().body,
        "Filmes cresceu 2,15 GB nas últimas 3 horas. 629,1 MB prontos para liberar. Clique para revisar e "
        "limpar.");
}

TEST_F(GuardianEvaluationTest, ThresholdsAreReadAsStoredAndOnlyOverflowingOnesAreClamped) {
    using Value = platform::UserDefaults::Value;
    struct Case {
        const char* situation;
        std::optional<Value> stored;
        std::int64_t free;
        bool low;
    };
    // A threshold in GiB is multiplied by 2^30 to get bytes. 8,589,934,591 gives 2^63 - 2^30,
    // which still fits a signed 64-bit integer, so even 1000 GiB free is low. One more gives 2^63,
    // which does not fit, and 50 GiB is used instead; the rows at 49 and 51 GiB enclose that
    // value. The text row has 16 GiB free because a threshold of 20 would make that low, while 15
    // does not.
    const Case cases[] = {
        {"absent: 15 GiB, just below", std::nullopt, 15 * GiB - 1, true},
        {"absent: 15 GiB, at it", std::nullopt, 15 * GiB, false},
        {"20 GiB", Value{std::int64_t{20}}, 19 * GiB, true},
        {"0 reads as 15", Value{std::int64_t{0}}, 14 * GiB, true},
        {"a negative number reads as 15", Value{std::int64_t{-4}}, 14 * GiB, true},
        {"a text reads as 15", Value{std::string("20")}, 16 * GiB, false},
        {"a whole double is a number", Value{20.0}, 19 * GiB, true},
        {"the largest byte-sized threshold stays as stored", Value{std::int64_t{8'589'934'591}}, 1000 * GiB,
         true},
        {"a threshold without a byte count counts as 50 GiB, below", Value{std::int64_t{8'589'934'592}},
         49 * GiB, true},
        {"a threshold without a byte count counts as 50 GiB, above", Value{std::int64_t{8'589'934'592}},
         51 * GiB, false},
        {"the largest integer counts as 50 GiB", Value{std::numeric_limits<std::int64_t>::max()}, 51 * GiB,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        // An alert from the case before would still be inside its six hours and would hide this
        // one.
        defaults->remove("Tidvane.Guardian.lastAlert");
        defaults->remove("Tidvane.Guardian.thresholdGB");
        if (c.stored) defaults->set("Tidvane.Guardian.thresholdGB", *c.stored);
        notifications->posted.clear();
        // Dropped once the threshold is stored, so the guardian that ticks starts with the new
        // value in place.
        dropGuardian();
        publishReport({});
        setFree(c.free);
        tick();
        // The report is empty, so there is nothing to clean or announce, and every notification
        // counted here is a low-space alert.
        EXPECT_EQ(notifications->posted.size(), c.low ? 1U : 0U);
    }
}

TEST_F(GuardianEvaluationTest, AutomaticCleanupFollowsItsSizeSpacingAndFreshnessRules) {
    struct Case {
        const char* situation;
        bool autoCleanSafe;
        std::int64_t itemBytes;
        double reportAge;
        std::optional<double> lastCleanupAge;  // an earlier automatic cleanup, this long ago
        // What a new analysis reports: the same items, or ones under 100 MiB.
        bool analysisShrinksItems;
        bool cleans;
    };
    // Both size and age limits include their boundary: 100 MiB is enough, and a report of 600 s
    // needs no new analysis. At 600 s the prepared analysis would shrink the items to 50 MiB, so a
    // cleanup there proves that it was not run; at 601 s it is run, and 50 MiB are too few. Two
    // automatic cleanups lie at least 1800 s apart.
    const Case cases[] = {
        {"switch off", false, 500 * MiB, 0, std::nullopt, false, false},
        {"items of exactly 100 MiB", true, 104'857'600, 0, std::nullopt, false, true},
        {"items of 100 MiB less one byte", true, 104'857'599, 0, std::nullopt, false, false},
        {"a report 600 s old is used as it is", true, 500 * MiB, 600, std::nullopt, true, true},
        {"a report 601 s old is analysed again first", true, 500 * MiB, 601, std::nullopt, true, false},
        {"the new analysis still offers enough", true, 500 * MiB, 601, std::nullopt, false, true},
        {"the last cleanup 1799 s ago", true, 500 * MiB, 0, 1799, false, false},
        {"the last cleanup 1800 s ago", true, 500 * MiB, 0, 1800, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        const platform::Date start = now;
        scanner = makeService();
        dropGuardian();
        guardian().setAutoCleanSafe(c.autoCleanSafe);
        // The second half is taken as the remainder, so an odd total loses no byte: 104,857,599
        // splits into 52,428,799 and 52,428,800. The files need not exist, because a cleanup is
        // recorded even when it removes nothing.
        const std::vector<StorageFinding> items{
            safeFinding("Library/Caches/gone-a", c.itemBytes / 2),
            safeFinding("Library/Caches/gone-b", c.itemBytes - c.itemBytes / 2)};
        setFree(low);
        // The earlier cleanup is a real one made by a tick, after which the clock moves on by the
        // age under test. The test's clock is restored at the end of the case, or the shift would
        // leak into the next.
        if (c.lastCleanupAge) {
            const std::size_t initial = automaticCleanups().size();
            publishReport(items);
            tick();
            ASSERT_EQ(automaticCleanups().size(), initial + 1);
            now += std::chrono::duration_cast<platform::Date::duration>(
                std::chrono::duration<double>(*c.lastCleanupAge));
        }
        // Activities are stored: a new scanner reads those of earlier cases.
        const std::size_t earlier = automaticCleanups().size();
        defaults->remove("Tidvane.Guardian.lastAlert");
        notifications->posted.clear();
        // Published after the clock has moved, so the report's age is measured from the moment of
        // the tick under test.
        publishReport(items, std::chrono::duration_cast<seconds>(std::chrono::duration<double>(c.reportAge)));
        if (c.analysisShrinksItems) {
            StorageReport shrunk;
            shrunk.findings = {safeFinding("Library/Caches/gone-a", 50 * MiB)};
            setNextReport(shrunk);
        }
        tick();
        EXPECT_EQ(automaticCleanups().size() - earlier, c.cleans ? 1U : 0U);
        // A run that reached the cleanup posts no low-space alert; the others do.
        EXPECT_EQ(lowSpaceAlerts(), c.cleans ? 0U : 1U);
        now = start;
    }
}

// Every item fails its checks here (none exists): the run still gets its line.
TEST_F(GuardianEvaluationTest, ACleanupThatRemovedNothingIsReportedButNotAnnounced) {
    const QLocale userLocale;
    // The default locale applies to the whole process, so the previous one is put back at the end
    // for the tests that follow.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    guardian().setAutoCleanSafe(true);
    publishReport({safeFinding("Library/Caches/missing", 200 * MiB)});
    setFree(low);
    tick();
    ASSERT_EQ(automaticCleanups().size(), 1U);
    EXPECT_FALSE(automaticCleanups().front().rows.front().success);
    ASSERT_TRUE(guardian().lastAutomaticAction());
    // The time is checked only for its shape, two digits, a colon and two digits; the count and
    // the free space must match exactly.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{2}:\\d{2} · 0 itens removidos · 10,74 GB livres$"))
                    .match(QString::fromStdString(*guardian().lastAutomaticAction()))
                    .hasMatch())
        << *guardian().lastAutomaticAction();
    // Having reached the cleanup also holds back the low-space alert, so the user hears nothing at
    // all of this run.
    EXPECT_TRUE(notifications->posted.empty());
    // The cleanup analysed again afterwards.
    EXPECT_EQ(analyses(), 1U);
    QLocale::setDefault(userLocale);
}

TEST_F(GuardianEvaluationTest, OnlySafeItemsAndIdleProjectBuildsAreRemovedAutomatically) {
    // Each round works in a folder of its own, named by its tag, so the files of one cannot affect
    // the other.
    for (const bool idleProjects : {false, true}) {
        SCOPED_TRACE(idleProjects ? "idle project builds allowed" : "safe items only");
        const std::string tag = idleProjects ? "with" : "without";
        const std::string cache = files_.writeFile("home/" + tag + "/Library/Caches/app/blob", "cache");
        const std::string build = files_.writeFile("home/" + tag + "/dev/app/target/out.o", "object");
        const std::string avd = files_.writeFile("home/" + tag + "/.android/avd/old.avd/disk.img", "disk");
        const std::string simulator = files_.writeFile("home/" + tag + "/Devices/ABC/data.img", "sim");
        const std::string chosen = files_.writeFile("home/" + tag + "/Library/Logs/app/log.txt", "log");
        // Each item claims 60 MiB while its file holds a few bytes: the 100 MiB minimum is judged
        // by the reported sizes. The safe item alone falls short; together with the project build
        // it makes 120 MiB, so the setting for idle projects decides whether a cleanup happens at
        // all.
        const std::vector<StorageFinding> findings{
            safeFinding(tag + "/Library/Caches/app", 60 * MiB),
            idleProjectBuild(tag + "/dev/app/target", 60 * MiB),
            unusedDevice(tag + "/.android/avd/old.avd", 60 * MiB, RemovalMethod::androidAVD()),
            unusedDevice(tag + "/Devices/ABC", 60 * MiB, RemovalMethod::simulator("ABC")),
            choiceFinding(tag + "/Library/Logs/app", 60 * MiB),
        };
        scanner = makeService();
        dropGuardian();
        notifications->posted.clear();
        guardian().setAutoCleanSafe(true);
        guardian().setAutoCleanIdleProjects(idleProjects);
        publishReport(findings);
        setFree(low);
        const std::size_t earlier = automaticCleanups().size();
        tick();
        ASSERT_EQ(automaticCleanups().size() - earlier, idleProjects ? 1U : 0U);
        EXPECT_EQ(fs::exists(cache), !idleProjects);
        EXPECT_EQ(fs::exists(build), !idleProjects);
        EXPECT_TRUE(fs::exists(avd));
        EXPECT_TRUE(fs::exists(simulator));
        EXPECT_TRUE(fs::exists(chosen));
        if (!idleProjects) {
            // 60 MiB of safe items alone are too few: the alert comes instead.
            EXPECT_EQ(lowSpaceAlerts(), 1U);
            continue;
        }
        // The round without idle projects recorded no cleanup, so the first activity is the one
        // just made.
        const CleanupActivity activity = automaticCleanups().front();
        EXPECT_EQ(activity.destination, "Exclusão permanente");
        std::vector<std::string> ids;
        for (const auto& row : activity.rows) ids.push_back(row.id);
        // The devices and the choice item have no row at all: they were left out of the run, not
        // tried and refused.
        EXPECT_EQ(ids, (std::vector<std::string>{findings[0].url, findings[1].url}));
        ASSERT_EQ(notifications->posted.size(), 1U);
        EXPECT_EQ(notifications->posted.front().title, "Limpeza automática concluída");
        EXPECT_EQ(notifications->posted.front().body, "2 itens removidos · 10,74 GB livres");
    }
}

// The plan compares the never-clean folders as text: a cache holding a
// protected folder is never offered. The automatic cleanup sees too what a
// folder added by a link's name lies around or inside, keeps it, and its
// record says why each one stayed.
TEST_F(GuardianEvaluationTest, TheAutomaticCleanupKeepsWhatMeetsANeverCleanFolder) {
    const std::string kept = files_.writeFile("home/Library/Caches/kept/blob", "cache");
    const std::string thesis = files_.writeFile("home/.gradle/caches/guardar/tese-final.odt", "tese");
    const std::string held = files_.writeFile("home/Library/Caches/holder/guardar/tese.odt", "tese");
    const std::string other = files_.writeFile("home/Library/Caches/other/blob", "cache");
    fs::create_directory_symlink(home("Library/Caches/kept"), home("KeptLink"));
    fs::create_directory_symlink(home("Library/Caches/holder/guardar"), home("HeldLink"));
    // Two folders are excluded under the names of links and the third under its real path. Only
    // the third can be matched as text against the reported items; the links have to be resolved
    // to see that one leads to the cache itself and the other to a folder within it.
    CleanupPreferences::setExcludedPaths({home("KeptLink"), home("HeldLink"), home(".gradle/caches/guardar")});
    guardian().setAutoCleanSafe(true);
    publishReport({safeFinding("Library/Caches/kept", 200 * MiB), safeFinding(".gradle/caches", 200 * MiB),
                   safeFinding("Library/Caches/holder", 200 * MiB), safeFinding("Library/Caches/other", 200 * MiB)});
    setFree(low);
    tick();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(thesis));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_FALSE(fs::exists(other));
    ASSERT_EQ(automaticCleanups().size(), 1U);
    const CleanupActivity activity = automaticCleanups().front();
    // Four items were reported but three have rows: .gradle/caches was dropped by the plan before
    // the cleanup began. The removed item comes first, followed by those that were kept.
    ASSERT_EQ(activity.rows.size(), 3U);
    EXPECT_EQ(activity.rows[0].id, home("Library/Caches/other"));
    EXPECT_TRUE(activity.rows[0].success);
    EXPECT_EQ(activity.rows[1].id, home("Library/Caches/kept"));
    EXPECT_FALSE(activity.rows[1].success);
    EXPECT_EQ(activity.rows[1].message, "Item protegido, em uso ou sem identidade verificada.");
    EXPECT_EQ(activity.rows[2].id, home("Library/Caches/holder"));
    EXPECT_FALSE(activity.rows[2].success);
    // The reason names the excluded link as the user added it, not the folder it leads to.
    EXPECT_EQ(activity.rows[2].message,
              "Contém " + home("HeldLink") + ", uma pasta que você pediu para nunca limpar.");
    ASSERT_EQ(notifications->posted.size(), 1U);
    EXPECT_TRUE(notifications->posted.front().body.starts_with("1 item removido ·"))
        << notifications->posted.front().body;
    // The exclusions are set through a static call and not on the fixture, so they are cleared
    // here for the tests that follow.
    CleanupPreferences::setExcludedPaths({});
}

TEST_F(GuardianEvaluationTest, OneRemovedItemIsCountedInTheSingular) {
    const std::string cache = files_.writeFile("home/Library/Caches/app/blob", "cache");
    guardian().setAutoCleanSafe(true);
    // Two items are tried and one is missing, so the singular shows that the text counts what was
    // removed and not the rows of the run.
    publishReport({safeFinding("Library/Caches/app", 150 * MiB), safeFinding("Library/Caches/missing", MiB)});
    setFree(low);
    tick();
    EXPECT_FALSE(fs::exists(cache));
    ASSERT_EQ(notifications->posted.size(), 1U);
    EXPECT_EQ(notifications->posted.front().body, "1 item removido · 10,74 GB livres");
    ASSERT_TRUE(guardian().lastAutomaticAction());
    // The line begins with the time of the run, so only its end is compared.
    EXPECT_TRUE(guardian().lastAutomaticAction()->ends_with(" · 1 item removido · 10,74 GB livres"));
}

// The analysis before a cleanup lets the main thread run other work: a review
// opened meanwhile must keep everything in place.
TEST_F(GuardianEvaluationTest, AReviewOpenedDuringTheAnalysisBeforeACleanupStopsIt) {
    const std::string cache = files_.writeFile("home/Library/Caches/app/blob", "cache");
    guardian().setAutoCleanSafe(true);
    // At 900 s the report is too old for a cleanup, whose limit is 600 s, but not yet stale for
    // low space, whose limit is 1800 s. The single analysis expected below is therefore the one
    // made for the cleanup.
    publishReport({safeFinding("Library/Caches/app", 150 * MiB)}, seconds(900));
    setFree(low);
    // The analysis ends, then the Trash listing starts; the review opens in between.
    QObject::connect(scanner.get(), &DiskScannerService::isScanningTrashChanged, scanner.get(), [this] {
        // The signal reports a change of state, so the check picks the start of the listing and
        // not its end.
        if (scanner->isScanningTrash())
            scanner->setCleanupRequest(CleanupRequest{.title = "Arquivos grandes"});
    });
    tick();
    EXPECT_EQ(analyses(), 1U);
    EXPECT_TRUE(fs::exists(cache));
    EXPECT_TRUE(automaticCleanups().empty());
    // A cleanup called off this way falls back to the ordinary alert, so the user still learns
    // that space is low.
    EXPECT_EQ(lowSpaceAlerts(), 1U);
}

TEST_F(GuardianEvaluationTest, TicksReturnAtOnceWhenAServiceIsGone) {
    setFree(low);
    // The guardian is created while both services still exist; they are then taken away one after
    // the other, with a tick after each loss.
    guardian();
    monitor.reset();
    tick();
    scanner.reset();
    tick();
    // Low space in a run without an analysis would make the first tick analyse, so a zero here
    // means that it stopped before using the scanner that was still alive.
    EXPECT_EQ(analyses(), 0U);
    EXPECT_TRUE(notifications->posted.empty());
}

}  // namespace
}  // namespace tidvane
