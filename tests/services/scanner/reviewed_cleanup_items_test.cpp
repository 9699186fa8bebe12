// The reviewed cleanup item by item: each kind of finding (a duplicate with
// its proof, a virtual device, a simulator, a plain file) ends in its own row,
// and the items are checked side by side, each check still holding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoroTask>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/system_tools.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "support/du_bytes.h"
#include "support/fake_tool.h"
#include "support/model_store_fixtures.h"

namespace tidvane {
namespace {

namespace fs = std::filesystem;
using test::kDeleted;
using test::kReguard;
using test::kTrashed;

// The same id names the device folder, the entry in the fake device list and the argument expected
// by "simctl delete", so the three have to stay equal for the simulator rows to work.
constexpr const char* kSimulatorUdid = "5A1C6E2B-8F3D-4C61-9E2A-7B0D4F1A2C33";
// sha256sum of "same content".
constexpr const char* kSameContentHash = "a636bd7cd42060a4d07fa1bfbcc010eb7794c2ba721e1e3e4c20335a15b66eaf";
// Expected for each way the proof can fail: the kept copy edited, the finding itself edited, the
// kept copy gone, or the kept copy being a second name of the same file. Messages are compared
// whole, so a change of wording in the service has to be made here too.
constexpr std::string_view kProofFailed =
    "As cópias mudaram ou não foi possível confirmar uma cópia preservada. Busque os duplicados novamente.";
// Expected when a removal in Trash mode succeeds but hands back no path, so there is nothing an
// undo could move back.
constexpr std::string_view kUntracked = "Movido para a Lixeira; o Desfazer não poderá restaurá-lo.";
constexpr std::string_view kSimulatorDeleted = "Simulador apagado pelo CoreSimulator; não passa pela Lixeira.";

// Answers like "simctl list devices --json" with one runtime holding one device. The raw string is
// closed and reopened around the id and the state, which go in unescaped, so a state may hold no
// quote or backslash.
std::string deviceList(const std::string& state) {
    return R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [{"udid": ")" + std::string(kSimulatorUdid) +
           R"(", "name": "iPhone 15", "state": ")" + state + R"(", "isAvailable": true}]}})";
}

using test::printing;

// Builds the three special kinds of finding on disk and counts usage captures, so a test can tell
// an item refused before anyone looked at what is in use from one refused because of it.
class ReviewedCleanupItemsTest : public test::ReviewedCleanupTest {
protected:
    ReviewedCleanupItemsTest() {
        // These variables move the Android tools' folders. One inherited from the machine running
        // the tests could lead the lookup away from the .android/avd folder that virtualDevice()
        // fills in the generated home.
        for (const char* name :
             {"ANDROID_AVD_HOME", "ANDROID_USER_HOME", "ANDROID_EMULATOR_HOME", "ANDROID_SDK_HOME"}) {
            env_.unset(name);
        }
        // Replaces the capture set by the base constructor with one that gives the same snapshot
        // but counts the call first. Tests that set their own capture must count for themselves.
        context.captureUsage = [this] {
            ++captures;
            return freshUsage();
        };
    }

    // Two copies with the same content; the finding is the second one.
    StorageFinding duplicate(const std::string& name) {
        // The kept copy is written first because its path goes into the proof. Both files must
        // hold exactly the text whose hash is kSameContentHash, or the proof fails before the case
        // under test is reached.
        const auto kept = homeFile("Downloads/" + name + "-kept.txt", "same content");
        auto result = finding(homeFile("Downloads/" + name + "-copy.txt", "same content"));
        // finding() fills in a cache category. It is taken out so that the explicit consequence
        // alone accounts for the removal; with neither of the two the item would be refused.
        result.category.reset();
        result.explicitRemovalConsequence = "Uma cópia idêntica continua em Downloads.";
        result.duplicateProof = DuplicateProof{.expectedHash = kSameContentHash, .retainedCopies = {kept}};
        return result;
    }

    // A virtual device as the Android tools leave it, with its pointer file.
    StorageFinding virtualDevice(const std::string& name) {
        // The device's files are written before finding() runs, because finding() reads the
        // folder's identity from disk at that moment.
        homeFile(".android/avd/" + name + ".avd/config.ini", "avd.ini.displayname=Pixel 7\n");
        homeFile(".android/avd/" + name + ".avd/userdata-qemu.img", "apps and their data");
        // The pointer sits beside the folder under the same stem, and its path line names the
        // folder. pointerOf in the first test relies on that naming.
        homeFile(".android/avd/" + name + ".ini", "path=" + home(".android/avd/" + name + ".avd") + "\n");
        auto result = finding(home(".android/avd/" + name + ".avd"));
        result.category.reset();
        result.explicitRemovalConsequence = "Apaga o emulador e os apps instalados nele.";
        result.removal = RemovalMethod::androidAVD();
        // Differs from the 4096 that finding() sets, so the receipt check can tell that the size
        // comes from this measurement.
        result.measurement.allocatedBytes = 8192;
        return result;
    }

    // An empty folder named after the device id is enough here: the state comes from the fake
    // xcrun's list, and the deletion is only a call to that tool.
    StorageFinding simulator() {
        auto result =
            finding(files_.makeDir("home/Library/Developer/CoreSimulator/Devices/" + std::string(kSimulatorUdid)));
        result.category.reset();
        result.explicitRemovalConsequence = "Apaga o simulador e os apps instalados nele.";
        result.removal = RemovalMethod::simulator(kSimulatorUdid);
        return result;
    }

    test::ScopedEnv env_;
    // Atomic because captures can run away from the main thread, as the test with the ageing
    // capture shows. Tests that compare it in a loop set it back to zero for each pass.
    std::atomic<int> captures{0};
};

// One run per row, each with a single selected finding: the row it ends in,
// the receipts it leaves, and whether the run had to look at what is in use.
TEST_F(ReviewedCleanupItemsTest, EachKindOfFindingEndsInItsOwnRow) {
    // This tool has an answer for the list only. A booted device has to be refused on the strength
    // of the list, so no delete route is needed.
    const std::string xcrunBooted = test::writeRoutedFakeTool(
        files_.makeDir("tools-booted"), "xcrun", {{{"simctl", "list"}, printing(deviceList("Booted"))}});
    // A second tool in its own folder reports the device as shut down and accepts the delete with
    // empty output. Its call log belongs to a single row, which lets that row compare the log
    // whole.
    const std::string xcrun = test::writeRoutedFakeTool(
        files_.makeDir("tools"), "xcrun",
        {{{"simctl", "list"}, printing(deviceList("Shutdown"))}, {{"simctl", "delete"}, printing("")}});
    // Valid only for findings made by duplicate(), which sets the proof with exactly one kept
    // copy.
    const auto retainedOf = [](const StorageFinding& item) { return item.duplicateProof->retainedCopies.at(0); };
    // Drops the four characters of ".avd" and adds ".ini": ".android/avd/Pixel_7.avd" becomes
    // ".android/avd/Pixel_7.ini".
    const auto pointerOf = [](const StorageFinding& item) { return item.url.substr(0, item.url.size() - 4) + ".ini"; };
    // The file goes to the Trash, but the removal names no place for it.
    const ScannerContext::ItemRemoval placeless = [](const std::string& path, RemovalMode mode,
                                                     const std::optional<FileIdentity>& identity,
                                                     const std::optional<FileUsageSnapshot>& snapshot,
                                                     const std::function<void()>& finalValidation,
                                                     const SafetyGuard::RemovalContext& removal) {
        // The real removal runs with its checks and may throw as usual; only the place it returns
        // is dropped.
        SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
        return std::optional<std::string>();
    };

    // One row of the table: how to make the finding, how to run it and what must come out. The
    // trailing members have defaults, so a row stops at the last one it needs.
    struct Case {
        const char* situation;
        RemovalMode mode;
        // Called inside the loop rather than when the table is built, since some rows also change
        // the fixture's usage and the loop clears that just before.
        std::function<StorageFinding()> make;
        bool removed;
        std::string message;
        // Counts paths moved to the Trash, not items: a virtual device leaves 2, its folder and
        // its pointer file, and a permanent removal leaves 0.
        std::size_t receipts;
        // Zero means the item was refused on its own data or its proof, before the run asked what
        // is in use.
        int captures;
        std::string xcrun{};  // the simulator service the run reaches, when it does
        ScannerContext::ItemRemoval removal{};
        // Further checks once the run is over.
        std::function<void(const StorageFinding&, const DiskScannerService&)> check{};
    };
    const Case cases[] = {
        {"a duplicate whose copies still match goes, its kept copy stays", RemovalMode::trash,
         [&] { return duplicate("match"); }, true, std::string(kTrashed), 1, 1, {}, {},
         [&](const StorageFinding& item, const DiskScannerService&) { EXPECT_TRUE(fs::exists(retainedOf(item))); }},
        {"a duplicate whose kept copy changed stays, without a usage capture", RemovalMode::trash,
         [&] {
             // duplicate() has already taken the proof, so this edit comes after the offer. The
             // temporary stream truncates the file and closes at the end of the statement, so the
             // new content is on disk before the run starts.
             auto item = duplicate("kept-changed");
             std::ofstream(retainedOf(item)) << "other content";
             return item;
         },
         false, std::string(kProofFailed), 0, 0},
        {"a duplicate that changed itself stays", RemovalMode::permanent,
         [&] {
             auto item = duplicate("self-changed");
             // The finding's identity was read before this write, and its content no longer
             // matches the expected hash, while the kept copy is still intact.
             std::ofstream(item.url) << "edited since";
             return item;
         },
         false, std::string(kProofFailed), 0, 0},
        {"a duplicate whose kept copy is another name of it stays", RemovalMode::permanent,
         [&] {
             auto item = duplicate("hard-link");
             // The name has to be free before the link can be created. Afterwards both paths lead
             // to one file, so the hash still matches on each side, yet no independent copy would
             // be left behind.
             fs::remove(retainedOf(item));
             fs::create_hard_link(item.url, retainedOf(item));
             return item;
         },
         false, std::string(kProofFailed), 0, 0},
        {"a duplicate whose kept copy is gone stays", RemovalMode::trash,
         [&] {
             auto item = duplicate("kept-gone");
             fs::remove(retainedOf(item));
             return item;
         },
         false, std::string(kProofFailed), 0, 0},
        {"a virtual device goes to the Trash with its pointer file", RemovalMode::trash,
         [&] { return virtualDevice("Pixel_7"); }, true, std::string(kTrashed), 2, 1, {}, {},
         [&](const StorageFinding& item, const DiskScannerService& service) {
             const auto receipts = service.lastTrashReceipts();
             // A failed ASSERT returns from this lambda only, which is enough to keep the indexing
             // below within bounds; the loop then goes on to the next row.
             ASSERT_EQ(receipts.size(), 2U);
             EXPECT_EQ(receipts[0].originalURL, item.url);
             EXPECT_EQ(receipts[0].trashURL, trashFiles() + "/Pixel_7.avd");
             // The folder's receipt carries the whole measurement and the pointer's carries zero,
             // so the two add up to the 8192 of the item and nothing is counted twice.
             EXPECT_EQ(receipts[0].sizeBytes, 8192);
             EXPECT_EQ(receipts[1].originalURL, pointerOf(item));
             EXPECT_EQ(receipts[1].trashURL, trashFiles() + "/Pixel_7.ini");
             EXPECT_EQ(receipts[1].sizeBytes, 0);
             EXPECT_FALSE(fs::exists(pointerOf(item)));
         }},
        {"a virtual device deleted for good leaves no receipt", RemovalMode::permanent,
         [&] { return virtualDevice("Tablet"); }, true, std::string(kDeleted), 0, 1, {}, {},
         [&](const StorageFinding& item, const DiskScannerService&) { EXPECT_FALSE(fs::exists(pointerOf(item))); }},
        {"a virtual device with an emulator holding it stays", RemovalMode::trash,
         [&] {
             auto item = virtualDevice("Busy");
             // The open path lies inside the device folder, not at the folder itself, so the
             // in-use test has to look at what the folder contains. The one capture expected below
             // is the one that reveals it.
             usage.openPaths.insert(item.url + "/userdata-qemu.img");
             return item;
         },
         false, "Arquivos abertos por um processo.", 0, 1},
        {"a simulator is deleted by the simulator service whatever the mode, and no note says Trash",
         RemovalMode::trash, [&] { return simulator(); }, true, std::string(kSimulatorDeleted), 0, 1, xcrun, {},
         [&](const StorageFinding& item, const DiskScannerService& service) {
             ASSERT_FALSE(service.cleanupActivities().empty());
             // The row runs in Trash mode, yet the note speaks only of free space, because nothing
             // was moved to the Trash.
             EXPECT_EQ(service.cleanupActivities()[0].note,
                       "A variação do espaço livre também depende de outros aplicativos e de blocos "
                       "compartilhados.");
             // Comparing the whole log fixes the order as well as the calls: the state is read
             // once, and the delete follows it.
             EXPECT_EQ(test::readFakeToolCalls(xcrun),
                       (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "--json"},
                                                              {"simctl", "delete", kSimulatorUdid}}));
             // The service deletes the folder itself; the cleanup never touches it.
             EXPECT_TRUE(fs::exists(item.url));
         }},
        {"a simulator that is running stays", RemovalMode::permanent, [&] { return simulator(); }, false,
         "O simulador está ligado (Booted); desligue-o antes de apagar.", 0, 1, xcrunBooted},
        {"a file with no place in the Trash is never called restorable", RemovalMode::trash,
         [&] { return finding(homeFile("Caches/placeless.bin", "p")); }, true, std::string(kUntracked), 0, 1, {},
         placeless,
         [&](const StorageFinding&, const DiskScannerService& service) {
             ASSERT_FALSE(service.cleanupActivities().empty());
             // The file really is in the Trash, so the note about space still applies, while the
             // check below makes sure no undo is offered for it.
             EXPECT_EQ(service.cleanupActivities()[0].note,
                       "Os itens continuam ocupando espaço na Lixeira até ela ser esvaziada.");
             EXPECT_FALSE(service.restorableActivityID().has_value());
         }},
        {"a finding with only an explicit consequence is enough", RemovalMode::permanent,
         [&] {
             auto item = finding(homeFile("Caches/explained.bin", "e"));
             item.category.reset();
             item.explicitRemovalConsequence = "Será baixado de novo quando preciso.";
             return item;
         },
         true, std::string(kDeleted), 0, 1},
        {"a finding with neither category nor consequence stays", RemovalMode::permanent,
         [&] {
             // Identity and measurement are complete here. The missing category and consequence
             // are the only difference from the row above, so they alone explain the refusal.
             auto item = finding(homeFile("Caches/unexplained.bin", "u"));
             item.category.reset();
             return item;
         },
         false, std::string(kReguard), 0, 0},
        {"a finding in use stays", RemovalMode::permanent,
         [&] {
             // The proof of this duplicate is good, so the refusal comes from the disposition: the
             // expected message is the general one and not the one about the copies.
             auto item = duplicate("in-use");
             item.disposition = StorageDisposition::inUse;
             return item;
         },
         false, std::string(kReguard), 0, 0},
        {"a protected finding stays", RemovalMode::trash,
         [&] {
             auto item = finding(homeFile("Caches/protected.bin", "p"));
             item.disposition = StorageDisposition::protected_;
             return item;
         },
         false, std::string(kReguard), 0, 0},
        {"an unverified finding stays", RemovalMode::trash,
         [&] {
             auto item = virtualDevice("Unverified");
             item.disposition = StorageDisposition::unverified;
             return item;
         },
         false, std::string(kReguard), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // The fixture is shared by all rows. The open paths are cleared before make() runs, since
        // make() may add its own, and the counter restarts so that each row sees only its own
        // captures.
        usage.openPaths.clear();
        captures = 0;
        const StorageFinding item = c.make();
        platform::SystemTools tools;
        // Rows that expect no simulator call get a path where no tool was written, so an xcrun
        // installed on the machine cannot answer in its place.
        tools.xcrun = c.xcrun.empty() ? files_ / "no-such-xcrun" : c.xcrun;
        platform::ScopedSystemTools scoped(tools);
        // Empty in every row but one; assigning it each time also takes away the function a row
        // before may have left.
        context.removeReviewedItem = c.removal;
        // Records of the rows before are not this row's.
        context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
        auto service = makeService();

        const CleanupOutcome outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest({item}), {item.url}, c.mode));

        ASSERT_EQ(outcome.rows.size(), 1U);
        EXPECT_EQ(outcome.rows[0].id, item.url);
        EXPECT_EQ(outcome.rows[0].success, c.removed);
        EXPECT_EQ(outcome.rows[0].message, c.message);
        EXPECT_EQ(service->lastTrashReceipts().size(), c.receipts);
        EXPECT_EQ(captures.load(), c.captures);
        // The item is still there when it was refused, and also when the fake xcrun "deleted" it,
        // since that tool removes nothing. symlink_status looks at the name itself, so a dangling
        // link would count as present.
        if (!c.removed || !c.xcrun.empty()) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(item.url)));
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(item.url)));
        }
        if (c.check) c.check(item, *service);
    }
}

// A model's detached revision goes with the blobs only it uses, each checked
// again as it goes: one a kept revision has linked since stays, and one
// another removal took already is passed over.
TEST_F(ReviewedCleanupItemsTest, ARevisionGoesWithTheBlobsOnlyItUses) {
    struct Case {
        const char* situation;
        RemovalMode mode;
        // Runs after the finding and the blobs' identities have been read and before the cleanup,
        // which puts the change between the offer and the removal.
        std::function<void(const std::string& repository)> after;  // what changes once the revision is offered
        // Holds the blobs that must be absent at the end, whoever removed them, so the row with a
        // blob already gone lists it too.
        std::vector<char> gone;                                     // the blobs that go
        std::string message;
        std::size_t receipts;
    };
    // Ends in a space because the path of the blob that stayed is appended to it when the message
    // is compared.
    const std::string used = "Uma revisão em uso do Hugging Face usa este arquivo. ";
    // The receipts are one for the snapshot plus one for each blob this run moves: 1 + 2 = 3 in
    // the first row, 1 + 1 = 2 in the last, and 0 for the permanent one.
    const Case cases[] = {
        {"both blobs go to the Trash after the snapshot", RemovalMode::trash, nullptr, {'3', '4'},
         std::string(kTrashed), 3},
        {"a blob the kept revision linked since stays", RemovalMode::permanent,
         [](const std::string& repository) {
             test::hubLink(repository, test::digestOf('a', 40), "extra.bin", test::digestOf('4'));
         },
         {'3'}, std::string(kDeleted) + " 1 arquivo ficou: " + used, 0},
        {"a blob already gone is passed over", RemovalMode::trash,
         [](const std::string& repository) { fs::remove(repository + "/blobs/" + test::digestOf('3')); }, {'3', '4'},
         std::string(kTrashed), 2},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Each row gets its own repository, m0, m1 and m2, so blobs and links left by one row
        // cannot affect the next.
        const std::string repository = home(".cache/huggingface/hub/models--acme--m" + std::to_string(run++));
        for (char blob : {'1', '3', '4'}) test::hubBlob(repository, test::digestOf(blob), 4096);
        // Only revision a has a ref, which makes it the kept one. Revision b has none and links
        // blobs 3 and 4, while blob 1 belongs to a alone.
        test::hubRef(repository, "main", test::digestOf('a', 40));
        test::hubLink(repository, test::digestOf('a', 40), "config.json", test::digestOf('1'));
        test::hubLink(repository, test::digestOf('b', 40), "config.json", test::digestOf('3'));
        test::hubLink(repository, test::digestOf('b', 40), "model.bin", test::digestOf('4'));
        auto item = finding(repository + "/snapshots/" + test::digestOf('b', 40));
        std::vector<CompanionPath> blobs;
        // The identities are recorded while both blobs exist, so the run compares against what was
        // offered even if the blob is changed or removed afterwards.
        for (char blob : {'3', '4'}) {
            const std::string path = repository + "/blobs/" + test::digestOf(blob);
            blobs.push_back({path, FileIdentity::read(path)});
        }
        item.removal = RemovalMethod::files(std::move(blobs), std::vector<std::string>{});
        if (c.after) c.after(repository);
        context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
        auto service = makeService();

        const CleanupOutcome outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest({item}), {item.url}, c.mode));

        ASSERT_EQ(outcome.rows.size(), 1U);
        EXPECT_TRUE(outcome.rows[0].success);
        const std::string kept = repository + "/blobs/" + test::digestOf('4');
        // Two blobs gone means the message stands as it is. With only one gone, blob 4 is the one
        // that stayed and its path closes the message.
        EXPECT_EQ(outcome.rows[0].message, c.gone.size() == 2 ? c.message : c.message + kept);
        EXPECT_EQ(service->lastTrashReceipts().size(), c.receipts);
        EXPECT_FALSE(fs::exists(fs::symlink_status(item.url)));
        for (char blob : {'3', '4'}) {
            const bool goes = std::find(c.gone.begin(), c.gone.end(), blob) != c.gone.end();
            // Presence and "goes" must be opposites, so this one line fails both for a blob left
            // behind and for one removed by mistake.
            EXPECT_NE(fs::exists(repository + "/blobs/" + test::digestOf(blob)), goes) << blob;
        }
        EXPECT_TRUE(fs::exists(repository + "/blobs/" + test::digestOf('1')));
        EXPECT_TRUE(fs::exists(repository + "/snapshots/" + test::digestOf('a', 40)));
    }
}

// Two detached revisions B and C that share a blob, as the analysis offers
// them (the shared blob marked so on both): chosen alone, B leaves the blob
// C still links, and says nothing stayed that it was meant to take; chosen
// together, the blob goes once, with the last of them, and what the removal
// counts freed is what du counted before.
TEST_F(ReviewedCleanupItemsTest, ABlobTwoRevisionsShareGoesWithTheLastOfThem) {
    struct Case {
        const char* situation;
        std::vector<char> chosen;
        std::vector<char> gone;  // the blobs that go
    };
    int run = 0;
    for (const auto& c : {Case{"B alone", {'b'}, {}}, Case{"B and C", {'b', 'c'}, {'3', '4'}}}) {
        SCOPED_TRACE(c.situation);
        const std::string repository = home(".cache/huggingface/hub/models--acme--s" + std::to_string(run++));
        // Blobs 3 and 4 have sizes of their own, 65536 and 8192, so a freed total that counts blob
        // 3 twice or leaves one out does not match.
        test::hubModelWithDetachedRevisions(
            repository, {{'1', 4096}, {'2', 4096}, {'3', 65536}, {'4', 8192}, {'5', 4096}});
        const auto blob = [&](char sha) { return repository + "/blobs/" + test::digestOf(sha); };
        const auto snapshot = [&](char commit) {
            return repository + "/snapshots/" + test::digestOf(commit, 40);
        };
        // Revision to its companion blobs, each with its shared flag: 3 is marked shared under
        // both b and c, and 4 belongs to c alone.
        const std::map<char, std::vector<std::pair<char, bool>>> companions{
            {'b', {{'3', true}}}, {'c', {{'3', true}, {'4', false}}}};
        std::vector<StorageFinding> findings;
        std::set<std::string> selection;
        std::int64_t expected = 0;
        for (char commit : c.chosen) {
            auto item = finding(snapshot(commit));
            std::vector<CompanionPath> blobs;
            for (const auto& [sha, shared] : companions.at(commit))
                blobs.push_back({blob(sha), FileIdentity::read(blob(sha)), shared});
            item.removal = RemovalMethod::files(std::move(blobs), std::vector<std::string>{});
            selection.insert(item.url);
            findings.push_back(std::move(item));
            // Measured before the run, since afterwards there is nothing left to measure. The
            // snapshot is counted here without its blobs, which are added separately below.
            expected += *test::duBytes(snapshot(commit));
        }
        // Each blob that goes is added once, although blob 3 is listed by both items. For B and C
        // the total is snapshot b, snapshot c, blob 3 and blob 4; for B alone it is snapshot b
        // only.
        for (char sha : c.gone) expected += *test::duBytes(blob(sha));
        context.defaults = std::make_shared<platform::InMemoryUserDefaults>();
        auto service = makeService();

        const CleanupOutcome outcome = QCoro::waitFor(
            service->performReviewedCleanup(filesRequest(findings), selection, RemovalMode::permanent));

        ASSERT_EQ(outcome.rows.size(), c.chosen.size());
        for (const auto& row : outcome.rows) {
            EXPECT_TRUE(row.success);
            // The plain message is expected even for B alone, whose shared blob stays: a blob that
            // C still links is not reported as left over.
            EXPECT_EQ(row.message, kDeleted);
        }
        EXPECT_EQ(freedBytesOf(outcome.rows), expected);
        for (char sha : {'3', '4'}) {
            const bool goes = std::find(c.gone.begin(), c.gone.end(), sha) != c.gone.end();
            EXPECT_NE(fs::exists(blob(sha)), goes) << sha;
        }
        if (c.gone.empty()) {
            // exists() follows the link, so this passes only if the blob behind it is still there,
            // not merely the name in the snapshot.
            EXPECT_TRUE(fs::exists(snapshot('c') + "/config.json")) << "C's link still reaches its blob";
        }
    }
}

// Items of one run share a usage capture while it is fresh; one that has
// aged five seconds is taken again.
TEST_F(ReviewedCleanupItemsTest, ItemsShareAUsageCaptureUntilItIsFiveSecondsOld) {
    for (const auto age : {std::chrono::seconds(0), std::chrono::seconds(5)}) {
        SCOPED_TRACE(age.count());
        context.captureUsage = [this, age] {
            ++captures;
            FileUsageSnapshot aged = freshUsage();
            // Moves the time stamp back instead of waiting, so with an age of five seconds a
            // capture is already too old for the next item as soon as it is taken.
            aged.capturedAt -= age;
            return aged;
        };
        captures = 0;
        // The age is part of the names, "0-0.bin" to "0-3.bin" and then "5-0.bin" to "5-3.bin", so
        // the second pass does not reuse names the first sent to the Trash.
        auto [findings, selection] = selectedCacheFiles(std::to_string(age.count()) + "-", ".bin", 4);
        auto service = makeService();
        const auto outcome =
            QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, RemovalMode::trash));
        ASSERT_EQ(outcome.rows.size(), 4U);
        for (const auto& row : outcome.rows) EXPECT_TRUE(row.success) << row.message;
        // Four items share one capture at age zero. At five seconds none can be reused, so each
        // item takes its own and the count is 4.
        EXPECT_EQ(captures.load(), age.count() == 0 ? 1 : 4);
    }
}

// A capture three seconds old still serves while the next one is taken in
// the background: the items go on without waiting for it.
TEST_F(ReviewedCleanupItemsTest, AnAgeingCaptureServesWhileTheNextIsTakenInTheBackground) {
    std::mutex mutex;
    std::condition_variable changed;
    bool allRemoved = false;
    bool removedBeforeTheSecondCapture = false;
    bool secondCaptureOver = false;
    context.captureUsage = [&] {
        FileUsageSnapshot snapshot = freshUsage();
        // Only the first capture is dated three seconds back and returns at once. Any later one
        // falls through to the wait below and stays there until all four items are removed.
        if (++captures == 1) {
            snapshot.capturedAt -= std::chrono::seconds(3);
            return snapshot;
        }
        std::unique_lock lock(mutex);
        // If the items waited for this capture, neither side could move: the wait would end after
        // a minute with false, and the last expectation of the test would fail instead of the test
        // hanging.
        removedBeforeTheSecondCapture = changed.wait_for(lock, std::chrono::minutes(1), [&] { return allRemoved; });
        // The capture in the background may end after the run: the test
        // waits for it before its state goes.
        secondCaptureOver = true;
        // Notified with the lock held, so the test cannot wake, finish and destroy the condition
        // variable while this call still uses it.
        changed.notify_all();
        return snapshot;
    };
    std::atomic<int> removed{0};
    context.removeReviewedItem = [&](const std::string& path, RemovalMode mode,
                                     const std::optional<FileIdentity>& identity,
                                     const std::optional<FileUsageSnapshot>& snapshot,
                                     const std::function<void()>& finalValidation,
                                     const SafetyGuard::RemovalContext& removal) {
        auto place = SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
        // Counted after the removal returns, so four means four files are gone. The atomic
        // increment gives the value 4 to exactly one thread, which wakes the capture.
        if (++removed == 4) {
            std::lock_guard lock(mutex);
            allRemoved = true;
            changed.notify_all();
        }
        return place;
    };
    auto [findings, selection] = selectedCacheFiles("ageing-", ".bin", 4);
    auto service = makeService();
    const auto outcome =
        QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, RemovalMode::trash));
    ASSERT_EQ(outcome.rows.size(), 4U);
    for (const auto& row : outcome.rows) EXPECT_TRUE(row.success) << row.message;
    std::unique_lock lock(mutex);
    // The capture refers to this test's local variables, so the test must not return before it is
    // over.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::minutes(1), [&] { return secondCaptureOver; }));
    EXPECT_EQ(captures.load(), 2);
    EXPECT_TRUE(removedBeforeTheSecondCapture);
}

// Items wait at the removal until the test lets each one go, so the order in
// which they start and finish is the test's, not the scheduler's.
class ItemGate {
public:
    // Called by an item as it reaches its removal.
    void enter(const std::string& name) {
        std::unique_lock lock(mutex_);
        startedAfterReleases_[name] = released_.size();
        waiting_.insert(name);
        maxWaiting_ = std::max(maxWaiting_, waiting_.size());
        changed_.notify_all();
        // Released names are kept for good, so an item let go before it arrives passes straight
        // through, and a wake-up meant for another item only sends this one back to waiting.
        changed_.wait(lock, [&] { return released_.contains(name); });
        waiting_.erase(name);
    }
    void release(const std::string& name) {
        std::lock_guard lock(mutex_);
        released_.insert(name);
        changed_.notify_all();
    }
    // Blocks until `name` waits at the removal; false after a minute without it.
    bool awaitWaiting(const std::string& name) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::minutes(1), [&] { return waiting_.contains(name); });
    }
    std::set<std::string> waiting() {
        // Hands out a copy made under the lock, so the caller can look through it while items come
        // and go.
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    std::size_t maxWaiting() {
        std::lock_guard lock(mutex_);
        return maxWaiting_;
    }
    // How many items had been let go when `name` reached its removal.
    std::size_t startedAfterReleases(const std::string& name) {
        std::lock_guard lock(mutex_);
        return startedAfterReleases_.at(name);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> waiting_;
    std::set<std::string> released_;
    std::map<std::string, std::size_t> startedAfterReleases_;
    std::size_t maxWaiting_ = 0;
};

TEST_F(ReviewedCleanupItemsTest, ItemsAreCheckedSideBySideAndRowsKeepTheRequestOrder) {
    ItemGate gate;
    context.removeReviewedItem = [&gate](const std::string& path, RemovalMode mode,
                                         const std::optional<FileIdentity>& identity,
                                         const std::optional<FileUsageSnapshot>& snapshot,
                                         const std::function<void()>& finalValidation,
                                         const SafetyGuard::RemovalContext& removal) {
        // The item stops here before any of the removal's checks, on the thread that runs it, so
        // several waiting names mean several items in progress at once.
        gate.enter(fs::path(path).filename().string());
        return SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
    };
    auto [findings, selection] = selectedCacheFiles("item", "", 5);
    auto service = makeService();
    std::vector<std::string> progress;
    // The conductor thread reads this count while the main thread raises it. The progress list is
    // written and read by the main thread alone and needs no lock.
    std::atomic<std::size_t> steps{0};
    QObject::connect(service.get(), &DiskScannerService::cleanupProgressChanged, [&] {
        progress.push_back(service->cleanupProgress());
        // Counts only the messages for finished items; the opening message about what is in use
        // and the empty one at the end do not count.
        if (progress.back().starts_with("Limpando")) ++steps;
    });

    // Lets one waiting item go at a time, the last-named first, each once the
    // one before has been reported finished on the main thread. Whatever goes
    // wrong, every item is let go in the end so the run can finish.
    std::vector<std::string> released;
    std::size_t mostAtOnce = 0;
    std::thread conductor([&] {
        // The deadline covers both loops, so a run that stalls makes the assertions fail instead
        // of blocking the test for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (released.size() < findings.size() && std::chrono::steady_clock::now() < deadline) {
            const auto waiting = gate.waiting();
            mostAtOnce = std::max(mostAtOnce, waiting.size());
            // Two items at the removal at once before the first goes.
            if (waiting.empty() || (released.empty() && waiting.size() < 2)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            // The set is sorted, so its last element is the highest name: with item0 and item1
            // waiting, item1 goes first. This makes the finishing order differ from the request
            // order.
            released.push_back(*waiting.rbegin());
            gate.release(released.back());
            // Waits until the released item is reported. Without this, two items could finish in
            // either order, and a name still in the waiting set could be picked a second time.
            while (steps.load() < released.size() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        // Releasing a name twice does no harm, so all are released without asking which ones
        // already went.
        for (const auto& item : findings) gate.release(fs::path(item.url).filename().string());
    });
    const CleanupOutcome outcome =
        QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, RemovalMode::trash));
    // Joined before the checks because the released list and the highest count are plain variables
    // written by that thread.
    conductor.join();

    EXPECT_GE(mostAtOnce, 2U);
    ASSERT_EQ(released.size(), 5U);
    std::vector<std::string> expected{"Conferindo o que está em uso…"};
    for (std::size_t i = 0; i < released.size(); ++i) {
        // The number counts finished items and the name is the item that finished, so if item1
        // goes first the message is "Limpando 1 de 5: item1".
        expected.push_back("Limpando " + std::to_string(i + 1) + " de 5: " + released[i]);
    }
    // The progress text is cleared when the run ends, which arrives as one last, empty message.
    expected.emplace_back();
    EXPECT_EQ(progress, expected);
    ASSERT_EQ(outcome.rows.size(), 5U);
    for (std::size_t i = 0; i < 5; ++i) {
        // Rows follow the findings as requested, although the items were made to finish in another
        // order.
        EXPECT_EQ(outcome.rows[i].id, findings[i].url);
        EXPECT_TRUE(outcome.rows[i].success) << outcome.rows[i].message;
    }
    EXPECT_EQ(service->lastTrashReceipts().size(), 5U);
}

// Items checked side by side: an item swapped for another file by what runs
// on another thread while its own checks run is refused by the checks after
// them, and the file put in its place stays.
TEST_F(ReviewedCleanupItemsTest, AnItemSwappedFromAnotherThreadDuringItsChecksIsRefused) {
    auto [findings, selection] = selectedCacheFiles("troca", ".bin", 2);
    // The first finding is the one swapped; the second item's thread does the swapping. Rows keep
    // the request order, so row 0 is the victim below.
    const std::string victim = findings[0].url;
    std::mutex mutex;
    std::condition_variable changed;
    bool victimChecking = false;
    bool swapped = false;
    std::thread::id victimThread;
    std::thread::id swapperThread;
    context.removeReviewedItem = [&](const std::string& path, RemovalMode mode,
                                     const std::optional<FileIdentity>& identity,
                                     const std::optional<FileUsageSnapshot>& snapshot,
                                     const std::function<void()>& finalValidation,
                                     const SafetyGuard::RemovalContext& removal) {
        if (path != victim) {
            // The other item's thread swaps the victim while the victim's
            // checks wait, then goes on with its own removal.
            {
                std::unique_lock lock(mutex);
                swapperThread = std::this_thread::get_id();
                // Waits until the victim is in the middle of its checks. Swapping earlier would
                // let the first identity check catch the change, which is not the case under test.
                if (changed.wait_for(lock, std::chrono::minutes(1), [&] { return victimChecking; })) {
                    const std::string stranger = homeFile("Caches/estranho.bin", "outro conteúdo");
                    // Both paths are in the same folder, so the rename replaces the victim in one
                    // step: the path never stops existing, but it now leads to a different file.
                    fs::rename(stranger, victim);
                    swapped = true;
                }
                changed.notify_all();
            }
            return SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
        }
        // The victim's in-use test asks for a new snapshot midway through its
        // checks (after the gate, the identity and the measurement) and
        // waits there for the swap.
        SafetyGuard::RemovalContext midway = removal;
        // Stands in for the capture only in this copy of the context. It announces that the checks
        // are under way, waits for the swap, and then returns a snapshot with nothing in use, so
        // the in-use test itself has no reason to refuse.
        midway.captureUsage = [&] {
            std::unique_lock lock(mutex);
            victimThread = std::this_thread::get_id();
            victimChecking = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::minutes(1), [&] { return swapped; });
            return freshUsage();
        };
        // Passing no snapshot is what makes the removal call the capture above; with the run's own
        // snapshot it could go on without reaching the wait.
        return SafetyGuard::remove(path, mode, identity, std::nullopt, finalValidation, midway);
    };
    auto service = makeService();
    const auto outcome =
        QCoro::waitFor(service->performReviewedCleanup(filesRequest(findings), selection, RemovalMode::trash));

    ASSERT_TRUE(swapped);
    // Shows that the two items really ran on separate threads, without which the swap could not
    // fall inside the victim's checks.
    EXPECT_NE(victimThread, swapperThread);
    ASSERT_EQ(outcome.rows.size(), 2U);
    EXPECT_FALSE(outcome.rows[0].success);
    EXPECT_EQ(outcome.rows[0].message, "Item substituído durante a verificação: " + victim);
    EXPECT_TRUE(outcome.rows[1].success) << outcome.rows[1].message;
    std::ifstream left(victim);
    // The path still exists after the swap, so the content is compared to show that the file left
    // there is the one put in its place.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(left), {}), "outro conteúdo");
    // The single receipt belongs to the other item; the refused one leaves none.
    EXPECT_EQ(service->lastTrashReceipts().size(), 1U);
}

}  // namespace
}  // namespace tidvane
