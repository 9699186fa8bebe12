/*
 * Runs the ScannerActivity view model over a scanner service that lists a temporary Trash, and
 * counts the change signals that reach QML. The first test fills the Trash, publishes the scanner
 * through the app services, lets QML create the object, and attaches its spies only then, so that
 * they count the changes of the listings alone. The second test builds the object in C++ with a
 * null scanner and checks that it stays idle.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/trash.h"
#include "services/support/service_fixture.h"
#include "support/wait_for.h"
#include "ui/foundation/app_services.h"
#include "ui/shell/scanner_activity.h"

namespace tidvane::ui {
namespace {

// Two trashed files of 8 KiB each, written in full so their blocks are
// allocated.
void fillTrash(const std::string& root) {
    // The Trash layout pairs each entry in files/ with a record in info/ of the same name plus
    // ".trashinfo".
    std::filesystem::create_directories(root + "/files");
    std::filesystem::create_directories(root + "/info");
    for (const char* name : {"report.pdf", "old.iso"}) {
        std::ofstream(root + "/files/" + name) << std::string(8192, 'x');
        std::ofstream(root + "/info/" + std::string(name) + ".trashinfo")
            << "[Trash Info]\nPath=/home/al/" << name << "\nDeletionDate=2026-12-01T10:00:00\n";
    }
}

// The shell's view model over a real scanner: one Trash listing reaches QML
// as one change per property that changed, the busy flag up and down once.
TEST(ScannerActivity, AnOperationReachesQmlWithOneSignalPerChange) {
    test::ServiceFixture fixture;
    test::TempDir trashRoot;
    fillTrash(trashRoot.path());
    // Swapped in before makeService(), so the scanner lists the two files made above.
    fixture.context.trash = std::make_shared<platform::Trash>(trashRoot.path());
    auto scanner = fixture.makeService();
    setAppServices({.scanner = scanner.get(), .monitor = {}, .guardian = {}, .updater = {}});

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
                         import Tidvane
                         ScannerActivity {
                             property string sidebarText: trashItemCount + " itens, " + trashSizeText
                             property bool spinnerShown: busy
                         })",
                      QUrl(QStringLiteral("qrc:/scanner_activity_test.qml")));
    std::unique_ptr<QObject> root(component.create());
    // QML creates the object itself, so the scanner reaches it through the app services, needed
    // only during create(). They are cleared before the first ASSERT, whose early return would
    // otherwise leave a pointer to the local scanner behind.
    setAppServices({});
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* activity = qobject_cast<ScannerActivity*>(root.get());
    ASSERT_NE(activity, nullptr);
    EXPECT_FALSE(activity->busy());
    EXPECT_EQ(root->property("sidebarText").toString().toStdString(), "0 itens, 0 MB");

    QSignalSpy busy(activity, &ScannerActivity::busyChanged);
    QSignalSpy scanning(activity, &ScannerActivity::scanningTrashChanged);
    QSignalSpy trash(activity, &ScannerActivity::trashChanged);
    QSignalSpy status(activity, &ScannerActivity::statusMessageChanged);
    QVector<bool> busySeen;
    // The spy only counts; this keeps the value at each signal, so the order can be checked too.
    QObject::connect(activity, &ScannerActivity::busyChanged, [&] { busySeen << activity->busy(); });

    {
        // The listing cannot finish while this lives, so the busy checks do not race with it. The
        // end of the block releases it, before the wait below.
        const auto hold = fixture.held.hold();
        ASSERT_TRUE(QMetaObject::invokeMethod(activity, "scanTrash"));
        EXPECT_TRUE(activity->busy());  // set before the listing runs
        EXPECT_TRUE(activity->scanningTrash());
    }
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !activity->busy(); }, 10000));

    EXPECT_EQ(busySeen, (QVector<bool>{true, false}));
    EXPECT_EQ(scanning.count(), 2);
    EXPECT_EQ(trash.count(), 1);
    EXPECT_EQ(status.count(), 0) << activity->statusMessage().toStdString();  // a whole listing says nothing in the banner
    // 2 × 8192 = 16384 bytes, so the .trashinfo records add nothing to the size.
    EXPECT_EQ(root->property("sidebarText").toString().toStdString(), "2 itens, 16 KB");
    EXPECT_FALSE(root->property("spinnerShown").toBool());

    // The same listing again changes nothing but the busy flag.
    activity->scanTrash();
    ASSERT_TRUE(tidvane::test::waitFor([&] { return !activity->busy(); }, 10000));
    EXPECT_EQ(trash.count(), 1);
    // The spies keep counting across both listings: two busy changes for each.
    EXPECT_EQ(busy.count(), 4);
}

TEST(ScannerActivity, WithoutAScannerShowsNothingAndDoesNothing) {
    ScannerActivity activity(static_cast<DiskScannerService*>(nullptr));
    activity.scanTrash();
    EXPECT_FALSE(activity.busy());
    EXPECT_EQ(activity.trashItemCount(), 0);
    EXPECT_TRUE(activity.statusMessage().isEmpty());
}

}  // namespace
}  // namespace tidvane::ui
