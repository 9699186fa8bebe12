// Every screen that starts a cleanup stays whole while the cleanup's changes
// arrive: its model is read the way QML reads it, inside every signal it
// emits, while a cleanup removes one of its items whole and another in part.
#include <QCoroTask>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "safety/guarded_removal.h"
#include "services/scanner/reviewed_cleanup_fixture.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/duplicates/duplicates_model.h"
#include "ui/home/growth_card_model.h"
#include "ui/home/home_model.h"
#include "ui/home/largest_locations_model.h"
#include "ui/home/more_space_card_model.h"
#include "ui/home/recommended_card_model.h"
#include "ui/largefiles/large_files_model.h"
#include "ui/leftovers/leftovers_model.h"
#include "ui/trash/trash_channel_view_model.h"
#include "ui/uninstaller/uninstaller_model.h"

namespace tidvane::ui {

// Inside every signal of the watched objects (and of every list and object
// reached through their properties or their rows), reads every property and
// every role of every row, as bindings and delegates do. A model that signals
// with half of what it shows replaced, or that keeps indexes into items it no
// longer holds, crashes here, or AddressSanitizer says where.
class EveryReading : public QObject {
    Q_OBJECT

public:
    // Connects while walking, so the signals watched are those of objects reachable at this
    // moment; objects that turn up in later readings are read but not connected. The roots must
    // therefore already show their lists when this is built.
    explicit EveryReading(std::vector<QObject*> roots) : roots_(std::move(roots)) {
        std::set<const QObject*> seen;
        for (QObject* root : roots_) visit(root, seen, true);
    }

    // Counts signals received, not calls to readAll() made by hand, so a rise between two moments
    // proves that a watched object signalled in between.
    int readingsInSignals() const { return readings_; }

    void readAll() {
        // A new set for each pass: every object is read again each time, and no pointer to an
        // object deleted since the last pass is kept.
        std::set<const QObject*> seen;
        for (QObject* root : roots_) visit(root, seen, false);
    }

private slots:
    // Has no parameters, so a signal with any argument list can be connected to it. Called
    // directly when the signal comes from this object's own thread, it reads before the emitting
    // code goes on, with the models in whatever state they have at that point.
    void signalled() {
        ++readings_;
        readAll();
    }

private:
    void visit(QObject* object, std::set<const QObject*>& seen, bool connecting) {
        // Marking the object before reading it ends cycles, such as a card whose property leads to
        // a home model that leads back, and keeps a shared object from being read twice in one
        // pass. Null pointers in properties or roles are simply skipped.
        if (!object || !seen.insert(object).second) return;
        const QMetaObject* meta = object->metaObject();
        if (connecting) {
            // The signals are found at run time, so the slot has to be a QMetaMethod too; the
            // string must match the slot's normalized signature exactly, or the index is -1 and
            // nothing connects.
            const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("signalled()"));
            // Starts after QObject's own methods, which leaves out destroyed: no reading is
            // started by an object that is already being torn down. Signals inherited from
            // QAbstractItemModel are still included, so rows are read between, for example,
            // rowsAboutToBeRemoved and rowsRemoved.
            for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                if (method.methodType() == QMetaMethod::Signal) QObject::connect(object, method, this, slot);
            }
        }
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i)
            visitValue(meta->property(i).read(object), seen, connecting);
        // Covers top-level rows in column 0, which is what a QML list view shows. rowCount() is
        // asked again on each turn, so the loop follows the model's present answer.
        if (auto* model = qobject_cast<QAbstractItemModel*>(object)) {
            // A local copy of the hash, so the key iterators below stay valid through all the
            // data() calls.
            const auto roles = model->roleNames();
            for (int row = 0; row < model->rowCount(); ++row) {
                for (auto role = roles.keyBegin(); role != roles.keyEnd(); ++role)
                    visitValue(model->data(model->index(row, 0), *role), seen, connecting);
            }
        }
    }

    // Unwraps containers until it reaches objects or plain values: a list of maps with an object
    // in each goes through here once per level, then into visit(). Just these two container types
    // are opened; anything else is converted to a string, so that its contents are used and not
    // merely copied.
    void visitValue(const QVariant& value, std::set<const QObject*>& seen, bool connecting) {
        if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
            visit(value.value<QObject*>(), seen, connecting);
        } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
            for (const QVariant& entry : value.toList()) visitValue(entry, seen, connecting);
        } else if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
            for (const QVariant& entry : value.toMap()) visitValue(entry, seen, connecting);
        } else {
            (void)value.toString();
        }
    }

    // Not owned. The objects must outlive this one, whose destruction drops the connections.
    std::vector<QObject*> roots_;
    int readings_ = 0;
};

namespace {

namespace fs = std::filesystem;

// home and the three paths are public because the functions in the test's screen table reach them
// through a reference to this fixture.
class ScreensAfterCleanup : public test::ReviewedCleanupTest {
public:
    using ReviewHomeTest::home;

    // Each screen lists a folder that goes whole and one that goes in part
    // (its removal stops partway and the rest stays), beside one kept.
    ScreensAfterCleanup() {
        // Captures this rather than a path: part is looked up at each call, so the same function
        // serves every screen after makeItems() has changed the folders.
        context.removeReviewedItem =
            [this](const std::string& path, RemovalMode mode, const std::optional<FileIdentity>& identity,
                   const std::optional<FileUsageSnapshot>& snapshot, const std::function<void()>& finalValidation,
                   const SafetyGuard::RemovalContext& removal) -> std::optional<std::string> {
            // Permanent removal alone stops partway. Moving the same folder to the Trash goes
            // through the real guard below, which the Trash screen needs to get its part entry
            // there.
            if (path == part && mode == RemovalMode::permanent) {
                // Makes the disk agree with the error thrown next: b.bin is gone and c.bin stays,
                // so the folder still exists and has to stay listed.
                fs::remove(part + "/b.bin");
                throw SafetyGuard::PartialRemovalError(1, 4096, part + "/c.bin", "Permission denied");
            }
            return SafetyGuard::remove(path, mode, identity, snapshot, finalValidation, removal);
        };
        // The Trash's own removal: the part's listed entry resists.
        context.removeTrashedItem = [](const std::string& path, const std::optional<FileIdentity>& expected,
                                       const platform::Trash& trash, platform::RemovalTally* tally) {
            // Compares the name and not the whole path, since an entry in the Trash no longer lies
            // at the path held in part.
            if (fs::path(path).filename() == "part") throw std::runtime_error("Permission denied");
            SafetyGuard::removeFromTrash(path, expected, trash, tally);
        };
    }

    // The three folders of one screen's case, under `tag`.
    void makeItems(const std::string& tag) {
        // The tag gives each screen folders of its own, such as Screen3/Cache/whole, so what one
        // screen's cleanup removed is not missing for the next. The part folder needs two files:
        // one to go and one to stay.
        homeFile(tag + "/Cache/whole/a.bin", std::string(5000, 'w'));
        homeFile(tag + "/Cache/part/b.bin", std::string(5000, 'p'));
        homeFile(tag + "/Cache/part/c.bin", std::string(5000, 'q'));
        homeFile(tag + "/Cache/kept/d.bin", std::string(5000, 'k'));
        whole = home(tag + "/Cache/whole");
        part = home(tag + "/Cache/part");
        kept = home(tag + "/Cache/kept");
    }

    StorageFinding devFinding(const std::string& path) const {
        StorageFinding result = finding(path);
        result.category = JunkCategory::devCaches;
        result.title = fs::path(path).filename().string();
        return result;
    }

    // Built from the current paths, so makeItems() must have run first.
    std::vector<StorageFinding> devFindings() const { return {devFinding(whole), devFinding(part), devFinding(kept)}; }

    // Blocks until the cleanup ends, and the signals it emits meanwhile reach the watching reader.
    // A failed ASSERT leaves this function but not the test that called it.
    void clean(DiskScannerService& scanner, const std::string& path, RemovalMode mode) {
        const auto outcome = QCoro::waitFor(
            scanner.performReviewedCleanup(filesRequest({devFinding(path)}), {path}, mode));
        ASSERT_EQ(outcome.rows.size(), 1u);
        // Holds for the partial removal as well: a row whose folder went only in part is still
        // expected to report success.
        ASSERT_TRUE(outcome.rows[0].success) << outcome.rows[0].message;
    }

    std::string whole;
    std::string part;
    std::string kept;
};

// The size is a fixed figure, not measured from the folder. Each call makes a new id, so two calls
// with one path give two distinct files.
AppRelatedFile relatedFile(const std::string& path) {
    return {.id = platform::Uuid(),
            .url = path,
            .locationType = "Caches",
            .kind = LeftoverKind::caches,
            .caution = std::nullopt,
            .sizeBytes = 8192,
            .sizeIsComplete = true,
            .sizeIssues = {},
            .isSelected = true,
            .reviewHoldback = std::nullopt};
}

// The first path is marked for removal and the copy is not, so one file of the group always stays
// unselected. Groups share the same hash text and differ by id.
DuplicateGroup duplicatePair(const std::string& path, const std::string& copy) {
    DuplicateGroup group{.id = platform::Uuid(), .hashHex = "ab", .eachFileSizeBytes = 8192, .files = {}};
    group.files.push_back({.id = platform::Uuid(), .url = path, .name = "x", .modifiedDate = {},
                           .isSelectedForRemoval = true});
    group.files.push_back({.id = platform::Uuid(), .url = copy, .name = "x", .modifiedDate = {},
                           .isSelectedForRemoval = false});
    return group;
}

// A screen's model of `scanner`, owned by the object returned.
template <typename Model>
std::unique_ptr<QObject> ownedModel(DiskScannerService& scanner) {
    // The models are direct children of a plain QObject. That gives them an owner, and the test
    // finds them again through children() without knowing their types.
    auto owner = std::make_unique<QObject>();
    new Model(&scanner, owner.get());
    return owner;
}

// From each screen that starts a cleanup: one that takes an item whole, one
// that takes an item in part, everything read in every signal on the way,
// and the screen's list left with what is really there.
TEST_F(ScreensAfterCleanup, EveryScreenStaysWholeThroughACleanupOfAnItemWholeAndOfAnItemInPart) {
    // One row per screen, run by the same loop. publish comes before make, so each model starts
    // with a filled list.
    struct Screen {
        const char* name;
        // Publishes the three folders in the list the screen shows.
        std::function<void(ScreensAfterCleanup&, DiskScannerService&)> publish;
        // The screen's models, owned by the returned object.
        std::function<std::unique_ptr<QObject>(DiskScannerService&)> make;
        // The paths the screen's list holds (names for the Trash).
        std::function<std::set<std::string>(const DiskScannerService&)> listed;
        // Chooses the branch of the loop: the last row sets it, and the others keep the default
        // and go through the two reviewed cleanups.
        bool emptiesTheTrash = false;
    };
    const auto reportPaths = [](const DiskScannerService& scanner) {
        const auto urls = test::urlsOf(scanner.storageReport().findings);
        return std::set<std::string>(urls.begin(), urls.end());
    };
    const auto publishReport = [](ScreensAfterCleanup& t, DiskScannerService& scanner) {
        StorageReport report;
        report.scannedAt = t.now;
        report.findings = t.devFindings();
        scanner.setStorageReport(report);
    };
    const Screen screens[] = {
        {"Visão geral", publishReport,
         [](DiskScannerService& scanner) {
             auto owner = std::make_unique<QObject>();
             // The home model and its four cards are siblings under the owner, so all five become
             // roots, and the cards are watched even if no property of the home model leads to
             // them.
             auto* home = new HomeModel(&scanner, nullptr, nullptr, owner.get());
             (new RecommendedCardModel(owner.get()))->setHome(home);
             (new MoreSpaceCardModel(owner.get()))->setHome(home);
             (new GrowthCardModel(owner.get()))->setHome(home);
             (new LargestLocationsModel(owner.get()))->setHome(home);
             return owner;
         },
         reportPaths},
        {"Dev, IA & Projetos", publishReport,
         [this](DiskScannerService& scanner) {
             auto owner = std::make_unique<QObject>();
             new DevJunkModel(&scanner, nullptr, {.home = home_, .modified = {}, .now = {}}, owner.get());
             return owner;
         },
         reportPaths},
        {"Grandes e Antigos",
         [](ScreensAfterCleanup& t, DiskScannerService& scanner) {
             std::vector<LargeFileItem> files;
             for (const std::string& path : {t.whole, t.part, t.kept})
                 files.push_back({.id = platform::Uuid(), .url = path, .name = fs::path(path).filename().string(),
                                  .sizeBytes = 8192, .lastAccessed = t.now, .isSelected = true});
             scanner.setLargeFiles(std::move(files));
         },
         ownedModel<LargeFilesModel>,
         [](const DiskScannerService& scanner) {
             const auto urls = test::urlsOf(scanner.largeFiles());
             return std::set<std::string>(urls.begin(), urls.end());
         }},
        {"Duplicados",
         [](ScreensAfterCleanup& t, DiskScannerService& scanner) {
             scanner.setDuplicateGroups({duplicatePair(t.whole, t.kept + "/d.bin"),
                                         duplicatePair(t.part, t.kept + "/d.bin")});
         },
         ownedModel<DuplicatesModel>,
         [](const DiskScannerService& scanner) {
             std::set<std::string> paths;
             for (const auto& group : scanner.duplicateGroups())
                 for (const auto& file : group.files) paths.insert(file.url);
             return paths;
         }},
        {"Restos de Apps",
         [](ScreensAfterCleanup& t, DiskScannerService& scanner) {
             // One group per folder, so removing the whole folder takes the last file of its
             // group, a harder case than a group that merely shrinks.
             std::vector<OrphanedLeftoverGroup> groups;
             for (const std::string& path : {t.whole, t.part, t.kept})
                 groups.push_back({.id = platform::Uuid(), .inferredAppName = fs::path(path).filename().string(),
                                   .identifierHint = "org.example", .files = {relatedFile(path)},
                                   .isSelected = true});
             scanner.setLeftoverGroups(std::move(groups));
         },
         ownedModel<LeftoversModel>,
         [](const DiskScannerService& scanner) {
             std::set<std::string> paths;
             for (const auto& group : scanner.leftoverGroups())
                 for (const auto& file : group.files) paths.insert(file.url);
             return paths;
         }},
        {"Desinstalador",
         [](ScreensAfterCleanup& t, DiskScannerService& scanner) {
             InstalledApp app;
             app.id = platform::Uuid();
             app.bundleURL = t.home("Apps/Example");
             app.name = "Example";
             app.bundleIdentifier = "org.example.App";
             app.version = "1.0";
             app.appSizeBytes = 8192;
             app.sizeIsComplete = true;
             // All three folders hang on a single app, so here the cleanup shrinks a nested list
             // while the app itself stays.
             for (const std::string& path : {t.whole, t.part, t.kept}) app.relatedFiles.push_back(relatedFile(path));
             scanner.setInstalledApps({app});
         },
         [](DiskScannerService& scanner) {
             auto owner = std::make_unique<QObject>();
             new UninstallerModel(&scanner, nullptr, owner.get());
             return owner;
         },
         [](const DiskScannerService& scanner) {
             std::set<std::string> paths;
             for (const auto& app : scanner.installedApps())
                 for (const auto& file : app.relatedFiles) paths.insert(file.url);
             return paths;
         }},
        {"Lixeira",
         [](ScreensAfterCleanup& t, DiskScannerService& scanner) {
             // Fills the Trash with real cleanups, then scans it, so the entries are listed before
             // the model is made.
             for (const std::string& path : {t.whole, t.part}) t.clean(scanner, path, RemovalMode::trash);
             QCoro::waitFor(scanner.scanTrash(false));
         },
         ownedModel<TrashChannelViewModel>,
         [](const DiskScannerService& scanner) {
             std::set<std::string> names;
             for (const auto& item : scanner.trashItems()) names.insert(item.name);
             return names;
         },
         true},
    };
    int number = 0;
    for (const Screen& screen : screens) {
        SCOPED_TRACE(screen.name);
        makeItems("Screen" + std::to_string(++number));
        auto scanner = makeService();
        screen.publish(*this, *scanner);
        // Declared after the scanner and before the reader: locals are destroyed in reverse, so
        // the reader goes first, then the models, then the service whose address they were given.
        const std::unique_ptr<QObject> models = screen.make(*scanner);
        std::vector<QObject*> roots;
        for (QObject* child : models->children()) roots.push_back(child);
        EveryReading reading(roots);
        reading.readAll();

        if (screen.emptiesTheTrash) {
            // Emptying takes the whole item and leaves the part that resisted.
            QCoro::waitFor(scanner->emptyTrashPermanently());
            EXPECT_EQ(screen.listed(*scanner), (std::set<std::string>{"part"}));
            ASSERT_GT(reading.readingsInSignals(), 0);
            reading.readAll();
        } else {
            // Taken just before the cleanup, so signals from setting up cannot satisfy the check
            // below. Without that check, a screen that never signalled would pass with nothing
            // read.
            const int before = reading.readingsInSignals();
            clean(*scanner, whole, RemovalMode::trash);
            EXPECT_FALSE(fs::exists(whole));
            EXPECT_FALSE(screen.listed(*scanner).contains(whole)) << "a removed item still listed";
            EXPECT_GT(reading.readingsInSignals(), before);
            reading.readAll();

            // Permanent mode is what leads to the removal that stops partway; with
            // RemovalMode::trash the folder would go whole.
            clean(*scanner, part, RemovalMode::permanent);
            EXPECT_TRUE(fs::exists(part + "/c.bin"));
            EXPECT_TRUE(screen.listed(*scanner).contains(part)) << "an item removed in part left the list";
            reading.readAll();
        }
        // The fresh analysis that follows a cleanup in the app replaces the
        // whole report; the screens read it in every signal as well.
        StorageReport fresh;
        // A minute later than the published report, so it counts as newer. It lists just the kept
        // folder, and findings still shown for the other two have to go in one step.
        fresh.scannedAt = now + std::chrono::minutes(1);
        fresh.findings = {devFinding(kept)};
        scanner->setStorageReport(fresh);
        reading.readAll();
    }
}

}  // namespace
}  // namespace tidvane::ui

#include "screens_after_cleanup_test.moc"
