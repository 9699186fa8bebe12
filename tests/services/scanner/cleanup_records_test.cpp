/*
 * Checks how the scanner service keeps its cleanup history, activities, trash receipts and
 * restorable activity in the defaults store, and what it does with stored values it cannot read.
 * Each test puts values in from one side, through the service or straight into the store, and
 * looks at them from the other. The stored lists are put in place before the service is made,
 * while the restorable identifier is read from the store again at each call. Where the file on
 * disk matters, a JSON file store replaces the fixture's own before makeService(), and a second
 * store on the same file stands for a restart.
 */
#include <gtest/gtest.h>
#include <QSignalSpy>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "services/scanner/file_size_limit.h"
#include "platform/date.h"
#include "platform/user_defaults.h"
#include "services/support/service_fixture.h"
#include "services/scanner/disk_scanner_service.h"
#include "support/file_helpers.h"
#include "support/temp_dir.h"

namespace tidvane {
namespace {

using test::bytesText;
using test::dataOf;
using test::ServiceFixture;

// The keys are spelled out here so that renaming one in the service fails these tests: records
// saved under the old name would no longer be found.
constexpr const char* historyKey = "Tidvane.CleanupHistory.v1";
constexpr const char* activitiesKey = "Tidvane.Activities.v1";
constexpr const char* receiptsKey = "Tidvane.RestoreReceipts.v1";
// Holds the identifier as plain text, unlike the three lists above, which are stored as encoded
// data.
constexpr const char* restorableKey = "Tidvane.RestorableActivity";

// Leaves restoredAt empty unless a date is given, so one helper builds both the restored and the
// not yet restored form.
CleanupActivity activity(const std::string& title, std::optional<platform::Date> restoredAt = std::nullopt) {
    return CleanupActivity{
        .id = platform::Uuid(),
        .date = test::fixedNow(),
        .title = title,
        .destination = "Lixeira",
        .rows = {{.id = "/home/ana/.cache/pip",
                  .title = "pip",
                  .success = true,
                  .message = "Movido para a Lixeira"}},
        .freeBefore = 1'000,
        .freeAfter = 5'000,
        .note = "",
        .restoredAt = restoredAt,
    };
}

// These are plain paths, and a reload must give them back unchanged; the receipt written by hand
// further down uses file URLs instead.
TrashReceipt receipt(const std::string& original) {
    return TrashReceipt{
        .id = platform::Uuid(),
        .originalURL = original,
        .trashURL = "/home/ana/.local/share/Trash/files/pip",
        .date = test::fixedNow(),
        .sizeBytes = 4'000,
        .channelTitle = "Limpeza recomendada",
    };
}

using test::readFile;

TEST(CleanupRecords, RecordsAreStoredUnderTheirKeysAndSurviveARestart) {
    test::TempDir folder;
    const std::string file = folder / "defaults.json";
    ServiceFixture fixture;
    // The service takes its store from the context, so the swap has to come before makeService().
    fixture.context.defaults = std::make_shared<platform::JsonFileUserDefaults>(file);

    // One activity has a restore date and the other has none, so the reload covers the optional
    // field both ways.
    const std::vector<CleanupActivity> activities{activity("Limpeza recomendada", test::fixedNow()),
                                                  activity("Arquivos grandes")};
    const std::vector<TrashReceipt> receipts{receipt("/home/ana/.cache/pip")};
    {
        const auto service = fixture.makeService();
        service->setCleanupActivities(activities);
        service->setLastTrashReceipts(receipts);
        service->recordCleanupHistory("Lixeira", 5'000, 3);
        // Picks the second activity, so a service that just took the first in the list would fail.
        service->setRestorableActivityID(activities[1].id);
    }

    // The stored values as another reader of the defaults file sees them.
    const auto stored = nlohmann::json::parse(readFile(file));
    // The file tags each value with its type; the lists must be tagged as data for a reader of the
    // file to decode them.
    for (const char* key : {historyKey, activitiesKey, receiptsKey}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(stored.at(key).at("type"), "data");
    }
    EXPECT_EQ(stored.at(restorableKey).at("value"), activities[1].id.text());

    // A new store object on the same file holds nothing from the first one's memory, so what the
    // second service shows must come from disk.
    fixture.context.defaults = std::make_shared<platform::JsonFileUserDefaults>(file);  // a new launch
    const auto relaunched = fixture.makeService();
    EXPECT_EQ(relaunched->cleanupActivities(), activities);
    EXPECT_EQ(relaunched->lastTrashReceipts(), receipts);
    ASSERT_EQ(relaunched->cleanupHistory().size(), 1U);
    EXPECT_EQ(relaunched->cleanupHistory()[0].channelTitle, "Lixeira");
    EXPECT_EQ(relaunched->cleanupHistory()[0].freedBytes, 5'000);
    EXPECT_EQ(relaunched->cleanupHistory()[0].itemsCount, 3);
    EXPECT_EQ(relaunched->cleanupHistory()[0].date, test::fixedNow());
    EXPECT_EQ(relaunched->totalLifetimeFreedBytes(), 5'000);
    EXPECT_EQ(relaunched->restorableActivityID(), activities[1].id);
}

TEST(CleanupRecords, AStoredActivityWithoutRestoreDateLoadsAndIsWrittenBackWithoutTheKey) {
    ServiceFixture fixture;
    // Only restoredAt is left out. It alone is optional: an activity without its note, as in the
    // malformed cases below, cannot be read.
    fixture.defaults->set(activitiesKey, dataOf(R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
                                                R"("date":819622800,"title":"Limpeza recomendada",)"
                                                R"("destination":"Exclusão permanente","rows":[],)"
                                                R"("freeBefore":100,"freeAfter":250,"note":"ok"}])"));
    const auto service = fixture.makeService();

    ASSERT_EQ(service->cleanupActivities().size(), 1U);
    const CleanupActivity& loaded = service->cleanupActivities()[0];
    EXPECT_EQ(loaded.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(loaded.destination, "Exclusão permanente");
    EXPECT_EQ(loaded.freeAfter, 250);
    EXPECT_FALSE(loaded.restoredAt.has_value());

    const auto rewritten = nlohmann::json::parse(bytesText(*fixture.defaults->data(activitiesKey)));
    ASSERT_EQ(rewritten.size(), 1U);
    EXPECT_FALSE(rewritten[0].contains("restoredAt"));
    EXPECT_EQ(rewritten[0].at("date"), 819622800);
    EXPECT_EQ(rewritten[0].at("note"), "ok");
}

// Each stored list holds a good element, one that lacks a required key and
// another good one.
struct MalformedCase {
    const char* key;
    std::string stored;
    // A plain function pointer is enough because the lambdas capture nothing; it lets one table
    // cover lists of three different record types.
    std::size_t (*loadedCount)(const DiskScannerService&);
};

// The bad element sits in the middle, so a reader that stops at the first failure would load 1
// instead of 2. Both good elements share an id, so the count also relies on repeated ids being
// kept.
std::string threeElements(const std::string& good, const std::string& bad) {
    return "[" + good + "," + bad + "," + good + "]";
}

// The three good elements must carry every required key of their record. If a record gains one,
// add it here too, or the loaded count drops from 2 to 0.
const std::string goodHistory =
    R"({"id":"0E5B2D3C-96A9-4C55-9D2C-31C1D0B6E6A1","date":819622800,"channelTitle":"Lixeira","freedBytes":10,"itemsCount":1})";
const std::string goodActivity =
    R"({"id":"0E5B2D3C-96A9-4C55-9D2C-31C1D0B6E6A2","date":819622800,"title":"t","destination":"Lixeira","rows":[],"freeBefore":1,"freeAfter":2,"note":""})";
const std::string goodReceipt =
    R"({"id":"0E5B2D3C-96A9-4C55-9D2C-31C1D0B6E6A3","originalURL":"file:///home/ana/a","trashURL":"file:///home/ana/.local/share/Trash/files/a","date":819622800,"sizeBytes":5,"channelTitle":"Lixeira"})";

// The bad elements fail in different ways: the history record lacks itemsCount, the activity lacks
// note, and the receipt has its keys but an id that does not parse.
TEST(CleanupRecords, AnElementThatCannotBeReadCostsOnlyItselfAndStaysStoredUntilTheListChanges) {
    const MalformedCase cases[] = {
        {historyKey,
         threeElements(
             goodHistory,
             R"({"id":"0E5B2D3C-96A9-4C55-9D2C-31C1D0B6E6A4","date":1,"channelTitle":"x","freedBytes":3})"),
         [](const DiskScannerService& s) { return s.cleanupHistory().size(); }},
        {activitiesKey,
         threeElements(
             goodActivity,
             R"({"id":"0E5B2D3C-96A9-4C55-9D2C-31C1D0B6E6A5","date":1,"title":"t","destination":"d","rows":[],"freeBefore":1,"freeAfter":2})"),
         [](const DiskScannerService& s) { return s.cleanupActivities().size(); }},
        {receiptsKey,
         threeElements(
             goodReceipt,
             R"({"id":"not a uuid","originalURL":"file:///a","trashURL":"file:///b","date":1,"sizeBytes":5,"channelTitle":"x"})"),
         [](const DiskScannerService& s) { return s.lastTrashReceipts().size(); }},
    };
    for (const MalformedCase& row : cases) {
        SCOPED_TRACE(row.key);
        // A new fixture for each row keeps a value stored for one list from reaching the next
        // case.
        ServiceFixture fixture;
        fixture.defaults->set(row.key, dataOf(row.stored));
        const auto service = fixture.makeService();
        EXPECT_EQ(row.loadedCount(*service), 2U);
        // Compared byte for byte: rewriting the list on load would drop the unreadable element for
        // good.
        EXPECT_EQ(bytesText(*fixture.defaults->data(row.key)), row.stored);
    }

    // The next change of the list replaces the stored value with what the service holds.
    ServiceFixture fixture;
    // Index 1 is the activities row, so this depends on the order of the table above.
    fixture.defaults->set(activitiesKey, dataOf(cases[1].stored));
    const auto service = fixture.makeService();
    // A copy, so the insert below leaves the service's own list alone until the setter is called.
    auto activities = service->cleanupActivities();
    activities.insert(activities.begin(), activity("Lixeira esvaziada"));
    service->setCleanupActivities(activities);
    const auto stored = decodeRecords<CleanupActivity>(bytesText(*fixture.defaults->data(activitiesKey)));
    EXPECT_EQ(stored.records, activities);
    // Only the new activity and the two good ones are left; the unreadable element went with the
    // old value.
    EXPECT_EQ(stored.unreadable, 0U);
}

TEST(CleanupRecords, AValueThatIsNotAListLeavesTheListEmptyAndTheStoredValueAsItWas) {
    // The first text does not parse at all, while the second is valid JSON but an object, so
    // checking the syntax alone is not enough.
    for (const std::string& stored :
         {std::string("não é JSON"), std::string(R"({"id":"x"})"), std::string()}) {
        SCOPED_TRACE(stored);
        ServiceFixture fixture;
        for (const char* key : {historyKey, activitiesKey, receiptsKey})
            fixture.defaults->set(key, dataOf(stored));
        // Too short for an identifier, so it must read as no restorable activity.
        fixture.defaults->set(restorableKey, std::string("F00"));
        const auto service = fixture.makeService();
        EXPECT_TRUE(service->cleanupHistory().empty());
        EXPECT_TRUE(service->cleanupActivities().empty());
        EXPECT_TRUE(service->lastTrashReceipts().empty());
        EXPECT_FALSE(service->restorableActivityID().has_value());
        for (const char* key : {historyKey, activitiesKey, receiptsKey}) {
            EXPECT_EQ(bytesText(*fixture.defaults->data(key)), stored) << key;
        }
    }
}

TEST(CleanupRecords, TheHistoryKeepsTheHundredNewestAndRecordsOnlyFreedSpace) {
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    QSignalSpy history(service.get(), &DiskScannerService::cleanupHistoryChanged);

    // Zero and negative amounts must leave no trace: no record, no stored value and no change
    // signal.
    service->recordCleanupHistory("Lixeira", 0, 4);
    service->recordCleanupHistory("Lixeira", -10, 4);
    EXPECT_TRUE(service->cleanupHistory().empty());
    EXPECT_FALSE(fixture.defaults->value(historyKey).has_value());
    EXPECT_EQ(history.count(), 0);

    // Space was freed, so the record is kept and its item count of 0 is raised to 1.
    service->recordCleanupHistory("Lixeira", 1, 0);
    ASSERT_EQ(service->cleanupHistory().size(), 1U);
    EXPECT_EQ(service->cleanupHistory()[0].itemsCount, 1);
    EXPECT_EQ(service->cleanupHistory()[0].freedBytes, 1);

    // Adds 100 records to the one already there, 101 in all, so exactly one must go. The amount
    // doubles as a serial number, and the clock moves on a second each time to keep the dates in
    // order.
    for (int i = 2; i <= 101; ++i) {
        fixture.now += std::chrono::seconds(1);
        service->recordCleanupHistory("Lixeira", i, 1);
    }
    ASSERT_EQ(service->cleanupHistory().size(), 100U);
    EXPECT_EQ(service->cleanupHistory().front().freedBytes, 101);  // the newest first
    EXPECT_EQ(service->cleanupHistory().back().freedBytes, 2);     // the first one recorded is gone
    // The stored list must be cut to a hundred as well, or the dropped record would return at the
    // next start.
    const auto stored = decodeRecords<CleanupHistoryRecord>(bytesText(*fixture.defaults->data(historyKey)));
    EXPECT_EQ(stored.records, service->cleanupHistory());
    // Sums 2 to 101: 103 * 100 / 2 = 5,150. The dropped record's 1 byte is not in it, so the total
    // covers the kept history only.
    EXPECT_EQ(service->totalLifetimeFreedBytes(), (2 + 101) * 100 / 2);
}

TEST(CleanupRecords, TheRestorableActivityIsReadFromItsStoredText) {
    struct Case {
        const char* stored;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        {"Limpeza recomendada", std::nullopt},
        {"", std::nullopt},
    };
    ServiceFixture fixture;
    const auto service = fixture.makeService();
    EXPECT_FALSE(service->restorableActivityID().has_value());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.stored);
        // Written behind the service's back, so the next call has to read the store and not a
        // remembered value.
        fixture.defaults->set(restorableKey, std::string(row.stored));
        const auto id = service->restorableActivityID();
        // Compared as text to pin the upper-case form, which a lower-case stored identifier must
        // also give.
        EXPECT_EQ(id ? std::optional(id->text()) : std::nullopt, row.expected);
    }

    const platform::Uuid id;
    service->setRestorableActivityID(id);
    EXPECT_EQ(fixture.defaults->stringValue(restorableKey), id.text());
    // Clearing removes the key itself and leaves no empty text behind.
    service->setRestorableActivityID(std::nullopt);
    EXPECT_FALSE(fixture.defaults->value(restorableKey).has_value());
}

TEST(CleanupRecords, AListThatCannotBeWrittenLeavesThePreviousFileWhole) {
    test::TempDir folder;
    const std::string file = folder / "defaults.json";
    ServiceFixture fixture;
    fixture.context.defaults = std::make_shared<platform::JsonFileUserDefaults>(file);
    const auto service = fixture.makeService();
    const auto first = activity("Limpeza recomendada");
    service->setCleanupActivities({first});
    const std::string before = readFile(file);

    auto large = activity("Arquivos grandes");
    // The note alone is 65,536 bytes, and the limit below leaves only 1,024 beyond the present
    // file, so a small first record makes this write certain to fail.
    large.note = std::string(64 * 1024, 'x');
    {
        // The limit ends with this scope, so it affects the second save and nothing after it.
        test::FileSizeLimit limit(before.size() + 1024);
        service->setCleanupActivities({large, first});
    }
    EXPECT_EQ(service->cleanupActivities().size(), 2U);  // the screens still show the new state
    // The old content must survive byte for byte; a write that truncated the file first would lose
    // the earlier activity as well.
    EXPECT_EQ(readFile(file), before);

    fixture.context.defaults = std::make_shared<platform::JsonFileUserDefaults>(file);
    const auto relaunched = fixture.makeService();
    // The large activity lived only in the first service's memory, so a restart goes back to the
    // last list that was saved.
    EXPECT_EQ(relaunched->cleanupActivities(), std::vector<CleanupActivity>{first});
}

}  // namespace
}  // namespace tidvane
