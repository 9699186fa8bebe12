// The guardian's settings, its start, the never-clean list and the login item.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "model/cleanup_preferences.h"
#include "services/guardian/guardian_fixture.h"
#include "support/wait_for.h"

namespace tidvane {
namespace {

using test::GiB;

class StorageGuardianTest : public test::GuardianTest {};

TEST_F(StorageGuardianTest, AFirstLaunchWatchesAndAnalysesButNeverCleansOnItsOwn) {
    StorageGuardian& g = guardian();
    EXPECT_TRUE(g.autoScanOnLaunch());
    EXPECT_TRUE(g.monitoringEnabled());
    EXPECT_EQ(g.lowSpaceThresholdGB(), 15);
    EXPECT_FALSE(g.autoCleanSafe());
    EXPECT_FALSE(g.autoCleanIdleProjects());
    EXPECT_TRUE(g.showDiskInMenuBar());
    EXPECT_EQ(g.idleDays(), 30);
    EXPECT_TRUE(g.excludedPaths().empty());
    EXPECT_FALSE(g.lastAutomaticAction());
    EXPECT_FALSE(g.notificationsDenied());
    EXPECT_FALSE(g.loginItemMessage());
}

// A switch may be held as a boolean, an integer or text. Text that is no clear yes, such as
// "talvez", reads as off even for monitoring, whose default is on: a stored value that makes no
// sense is not treated as a missing one.
TEST_F(StorageGuardianTest, StoredSwitchesAreReadAsTheStoreHoldsThem) {
    using Value = platform::UserDefaults::Value;
    struct Case {
        const char* key;
        Value stored;
        std::function<bool(const StorageGuardian&)> read;
        bool expected;
    };
    const auto monitoring = [](const StorageGuardian& g) { return g.monitoringEnabled(); };
    const auto autoClean = [](const StorageGuardian& g) { return g.autoCleanSafe(); };
    // Each expected value is the opposite of that switch's first-launch default, so a case cannot
    // pass merely because the stored value was ignored.
    const Case cases[] = {
        {"Tidvane.Guardian.monitoring", Value{false}, monitoring, false},
        {"Tidvane.Guardian.monitoring", Value{std::int64_t{0}}, monitoring, false},
        {"Tidvane.Guardian.monitoring", Value{std::string("talvez")}, monitoring, false},
        {"Tidvane.Guardian.autoScanOnLaunch", Value{false},
         [](const StorageGuardian& g) { return g.autoScanOnLaunch(); }, false},
        {"Tidvane.Guardian.menuBarDisk", Value{false},
         [](const StorageGuardian& g) { return g.showDiskInMenuBar(); }, false},
        {"Tidvane.Guardian.autoCleanSafe", Value{true}, autoClean, true},
        {"Tidvane.Guardian.autoCleanSafe", Value{std::int64_t{1}}, autoClean, true},
        {"Tidvane.Guardian.autoCleanSafe", Value{std::string("YES")}, autoClean, true},
        {"Tidvane.Guardian.autoCleanIdleProjects", Value{true},
         [](const StorageGuardian& g) { return g.autoCleanIdleProjects(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The value goes in before the old guardian is dropped and the next one built, since the
        // new one picks it up as it starts. Removing the key afterwards leaves the next case with
        // its own key alone.
        defaults->set(c.key, c.stored);
        dropGuardian();
        EXPECT_EQ(c.read(guardian()), c.expected);
        defaults->remove(c.key);
    }
}

TEST_F(StorageGuardianTest, EverySetIsStoredEvenWhenNothingChanged) {
    StorageGuardian& g = guardian();
    QSignalSpy changed(&g, &StorageGuardian::autoCleanSafeChanged);
    // Off is already the value, so no change is announced, yet the store must now hold an explicit
    // false.
    g.setAutoCleanSafe(false);
    EXPECT_EQ(defaults->boolValue("Tidvane.Guardian.autoCleanSafe"), false);
    EXPECT_EQ(changed.count(), 0);
    g.setLowSpaceThresholdGB(0);  // stored as set; read back as 15 at the next launch
    EXPECT_EQ(defaults->integerValue("Tidvane.Guardian.thresholdGB"), 0);
    g.setShowDiskInMenuBar(false);
    g.setAutoScanOnLaunch(false);
    g.setAutoCleanIdleProjects(true);
    g.setMonitoringEnabled(false);

    // The four switches were set against their defaults, so reading them back after the relaunch
    // proves they were stored. The threshold of 0 is replaced on reading, not on writing.
    dropGuardian();
    StorageGuardian& relaunched = guardian();
    EXPECT_EQ(relaunched.lowSpaceThresholdGB(), 15);
    EXPECT_FALSE(relaunched.showDiskInMenuBar());
    EXPECT_FALSE(relaunched.autoScanOnLaunch());
    EXPECT_TRUE(relaunched.autoCleanIdleProjects());
    EXPECT_FALSE(relaunched.monitoringEnabled());
}

TEST_F(StorageGuardianTest, IdleDaysAndTheNeverCleanListRefreshWhatDependsOnThePlan) {
    StorageGuardian& g = guardian();
    QSignalSpy refreshed(scanner.get(), &DiskScannerService::cleanupPreferencesChanged);

    g.setIdleDays(45);  // not offered: shown as set, stored as 30
    EXPECT_EQ(g.idleDays(), 45);
    EXPECT_EQ(CleanupPreferences::idleDays(), 30);
    g.setIdleDays(14);
    EXPECT_EQ(CleanupPreferences::idleDays(), 14);

    g.protect(home("dev/"));
    g.protect(home("dev/app"));  // inside a protected folder: appended, then dropped by the store
    g.protect(home("Movies/./x/.."));
    // Paths are normalised when protected: "dev/" loses its slash and "Movies/./x/.." becomes
    // "Movies". The list comes back sorted by bytes, which puts "Movies" before "dev" although it
    // was added last.
    EXPECT_EQ(g.excludedPaths(), (std::vector<std::string>{home("Movies"), home("dev")}));
    EXPECT_EQ(CleanupPreferences::excludedPaths(), g.excludedPaths());

    g.unprotect(home("Music"));  // not on the list: stored again, still announced
    g.unprotect(home("dev/"));   // exact text only
    EXPECT_EQ(g.excludedPaths(), (std::vector<std::string>{home("Movies"), home("dev")}));
    g.unprotect(home("dev"));
    EXPECT_EQ(g.excludedPaths(), (std::vector<std::string>{home("Movies")}));
    // Two idle-day changes, three protect calls and three unprotect calls make 8. The calls that
    // left the list as it was count too.
    EXPECT_EQ(refreshed.count(), 8);

    // Without a scanner the preference is still kept.
    scanner.reset();
    g.protect(home("Music"));
    EXPECT_EQ(CleanupPreferences::excludedPaths(), (std::vector<std::string>{home("Movies"), home("Music")}));
}

TEST_F(StorageGuardianTest, StartingTwiceStartsOneTimerAndOneLaunchAnalysis) {
    // 10 GiB is 10,737,418,240 bytes, shown as 10,74 GB in decimal units and below the default
    // threshold of 15, so the launch evaluation has something to post.
    setFree(10 * GiB);
    StorageGuardian& g = guardian();
    g.start();
    g.start();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !notifications->posted.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(analyses(), 1U);
    EXPECT_EQ(g.findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(notifications->authorizationRequests, 1);
    EXPECT_EQ(notifications->posted.front().title, "Pouco espaço: 10,74 GB livres");
}

TEST_F(StorageGuardianTest, TheLaunchAnalysisRunsWithoutMonitoringButItsEvaluationDoesNot) {
    defaults->set("Tidvane.Guardian.monitoring", false);
    setFree(10 * GiB);
    guardian().start();
    // The scan date is awaited as well as the count, so that the result has arrived and an
    // evaluation, if one followed, would have had its chance to post.
    ASSERT_TRUE(
        tidvane::test::waitFor([&] { return analyses() == 1 && scanner->lastScanDate().has_value(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notifications->posted.empty());
    // Monitoring off at start: no permission is asked for.
    EXPECT_EQ(notifications->authorizationRequests, 0);
}

TEST_F(StorageGuardianTest, NoAnalysisAtLaunchWhenTheSettingIsOff) {
    guardian().setAutoScanOnLaunch(false);
    guardian().start();
    // Something that must not happen cannot be awaited, so the event loop gets 50 ms in which a
    // wrongly started analysis would show.
    QTest::qWait(50);
    EXPECT_EQ(analyses(), 0U);
}

// The launch analysis takes long; a tick meanwhile must neither analyse nor
// evaluate (nor clean) beside it.
TEST_F(StorageGuardianTest, ATickWaitsForTheLaunchAnalysisInsteadOfEvaluatingBesideIt) {
    // Owned by the engine, which may still be leaving it when the test ends.
    const auto release = std::make_shared<test::Gate>();
    context.analysisEngine = [release](const StorageAnalysisRun&) {
        release->wait();
        return StorageReport{};
    };
    // The service is built again so that it uses the blocking engine, and before guardian() is
    // called so that the guardian works with this one.
    scanner = makeService();
    setFree(10 * GiB);
    StorageGuardian& g = guardian();
    g.start();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scanner->isScanningJunk(); }));

    // The task is ready on return: the tick gave up without suspending, while the gate still holds
    // the launch analysis.
    QCoro::Task<> duringLaunch = g.tick();
    EXPECT_TRUE(duringLaunch.isReady());
    EXPECT_TRUE(notifications->posted.empty());

    release->open();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !notifications->posted.empty(); }));
    QCoreApplication::processEvents();
    // The single post is the launch's own evaluation; the earlier tick was dropped and not queued
    // for later.
    EXPECT_EQ(notifications->posted.size(), 1U);
    // Once the launch work is done the timer's ticks work again.
    defaults->remove("Tidvane.Guardian.lastAlert");
    // With the last alert's date removed, the same low space can be announced again.
    // QCoro::waitFor runs the event loop until the tick is done, so the count can be checked
    // directly.
    QCoro::waitFor(g.tick());
    EXPECT_EQ(notifications->posted.size(), 2U);
}

TEST_F(StorageGuardianTest, AsOutsideAnInstalledPrefixNothingIsPostedAndTheLoginItemIsRefused) {
    packaged = false;
    setFree(10 * GiB);
    StorageGuardian& g = guardian();
    g.start();
    // The alert state is written all the same.
    ASSERT_TRUE(tidvane::test::waitFor(
        [&] { return defaults->dateValue("Tidvane.Guardian.lastAlert").has_value(); }));
    g.setMonitoringEnabled(true);
    EXPECT_TRUE(notifications->posted.empty());
    EXPECT_EQ(notifications->authorizationRequests, 0);

    // The refusal comes before the login item is touched, which is why its list of calls stays
    // empty.
    g.setLaunchAtLogin(true);
    EXPECT_EQ(g.loginItemMessage(), "Disponível apenas no aplicativo instalado.");
    EXPECT_TRUE(loginItem->calls.empty());
}

TEST_F(StorageGuardianTest, PermissionIsAskedAgainWhenMonitoringIsSwitchedOnAndARefusalIsShown) {
    notifications->granted = false;
    StorageGuardian& g = guardian();
    // Monitoring is already on by default, so both calls set an unchanged value, and each one
    // still asks for permission.
    g.setMonitoringEnabled(true);
    g.setMonitoringEnabled(true);
    EXPECT_EQ(notifications->authorizationRequests, 2);
    ASSERT_TRUE(tidvane::test::waitFor([&] { return g.notificationsDenied(); }));
    notifications->granted = true;
    g.requestNotificationAccess();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !g.notificationsDenied(); }));
}

TEST_F(StorageGuardianTest, AClickOnANotificationAsksForTheMainWindow) {
    guardian().setAutoScanOnLaunch(false);
    QSignalSpy requested(&guardian(), &StorageGuardian::mainWindowRequested);
    notifications->click();
    EXPECT_EQ(requested.count(), 0);  // not started: not yet the center's listener
    guardian().start();
    notifications->click();
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(StorageGuardianTest, TheLoginItemReportsFailuresAndAlwaysRereadsItsState) {
    StorageGuardian& g = guardian();
    QSignalSpy changed(&g, &StorageGuardian::launchAtLoginChanged);
    g.setLaunchAtLogin(true);
    EXPECT_TRUE(g.launchAtLogin());
    EXPECT_FALSE(g.loginItemMessage());

    loginItem->failure = "Permissão negada";
    // The failed change leaves the switch on because the state is read from the login item, not
    // taken from the request. It is announced all the same, so the three calls give three signals,
    // and the next success clears the message.
    g.setLaunchAtLogin(false);
    EXPECT_EQ(g.loginItemMessage(), "Não foi possível alterar: Permissão negada");
    EXPECT_TRUE(g.launchAtLogin());

    loginItem->failure.reset();
    g.setLaunchAtLogin(false);
    EXPECT_FALSE(g.loginItemMessage());
    EXPECT_FALSE(g.launchAtLogin());
    EXPECT_EQ(loginItem->calls, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(StorageGuardianTest, TheLoginSwitchReadsOnOnlyForTheInstalledAppWithItsEntryEnabled) {
    struct Case {
        bool packaged;
        bool entry;
        bool reads;
    };
    const Case cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    // The guardian is not dropped between cases, so the getter has to consult both conditions at
    // every call instead of remembering an earlier answer.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "packaged " << c.packaged << ", entry " << c.entry);
        packaged = c.packaged;
        loginItem->enabled = c.entry;
        EXPECT_EQ(guardian().launchAtLogin(), c.reads);
    }
}

TEST_F(StorageGuardianTest, TheOfferedThresholdsAreTheSixOfTheSettings) {
    // The order is compared as well as the values, and the default of 15 has to be among them.
    EXPECT_EQ(std::vector<qint64>(StorageGuardian::thresholdOptions.begin(), StorageGuardian::thresholdOptions.end()),
              (std::vector<qint64>{5, 10, 15, 20, 30, 50}));
}

}  // namespace
}  // namespace tidvane
