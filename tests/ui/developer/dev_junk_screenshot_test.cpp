/*
 * Renders the developer cleanup screen to images in both palettes and expects them to have
 * content; exact pixels are not compared. The base fixture fills a scanner with a report, builds a
 * guardian on that scanner and publishes both as the app services before QML is loaded. The
 * derived fixture swaps in a richer report through the same scanner and adds a shared render step.
 * Its tests set scanner state first, then render, and may pass a callback that works on the loaded
 * root object before the images are judged.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>

#include <memory>

#include "services/guardian/storage_guardian.h"
#include "services/support/service_fixture.h"
#include "support/scoped_env.h"
#include "ui/developer/dev_junk_fixture.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/foundation/app_services.h"
#include "ui/screenshot.h"

namespace tidvane::test {
namespace {

// The developer list over the small report, with the blocked findings shown
// so every badge kind appears: a closed header, open groups, marked rows,
// partial and unknown sizes, and the last row of each group.
class DevJunkScreenshot : public ::testing::Test {
protected:
    // The report goes into the scanner before the guardian is built on it, and both exist before
    // they are published. The QML in these tests passes no services along, so this must be
    // finished before a test renders.
    DevJunkScreenshot() {
        scanner->setStorageReport(devReport());
        StorageGuardian::Seams seams;
        seams.defaults = preferences.store();
        guardian = std::make_unique<StorageGuardian>(scanner.get(), nullptr, seams);
        // Raw pointers are handed over here while the fixture's unique_ptrs keep ownership, so
        // this registration must not outlive the fixture.
        ui::setAppServices(
            {.scanner = scanner.get(), .monitor = {}, .guardian = guardian.get(), .updater = {}});
    }
    // A destructor body runs before the members are destroyed, so the published pointers are
    // cleared while scanner and guardian are still alive.
    ~DevJunkScreenshot() override { ui::setAppServices({}); }

    // Members are built in declaration order and destroyed in reverse. HOME therefore has to come
    // first: the preferences and services below are created with it already set, and the report's
    // paths lie under the same folder.
    ScopedEnv home{"HOME", "/home/al"};
    DevPreferences preferences;
    // Must stay above the scanner, whose initializer calls makeService() on it.
    ServiceFixture fixture;
    std::unique_ptr<DiskScannerService> scanner = fixture.makeService();
    // Declared after the scanner because it holds a raw pointer to it, so it is destroyed first.
    // It stays null until the constructor body has prepared its seams.
    std::unique_ptr<StorageGuardian> guardian;
};

TEST_F(DevJunkScreenshot, GroupHeadersAndRows) {
    // A build folder whose files are mostly hard links kept elsewhere: its
    // row tells what removing it frees beside its size.
    StorageReport report = devReport();
    // Works on a local copy, so nothing reaches the scanner until the setStorageReport() call
    // after the loop. The folder is found by its exact path.
    for (auto& finding : report.findings) {
        if (finding.url == "/home/al/code/tool/.build") finding.measurement.freedBytes = 750 * MB;
    }
    scanner->setStorageReport(report);
    // The group is addressed by its title and the rows by their paths, so these strings have to
    // match what the report yields. Until ready is true the Repeater has a null model and creates
    // no delegates.
    const QByteArray qml = R"qml(
        import QtQuick
        import Tidvane
        Rectangle {
            id: root
            // The groups are drawn once the state is set, so the closed
            // header's chevron shows at rest rather than mid-animation.
            property bool ready: false
            color: Theme.windowBackground
            DevJunkModel {
                id: devModel
                showBlocked: true
                Component.onCompleted: {
                    setGroupOpen("Claude Code e Desktop", false)
                    setRowChecked("/home/al/code/app/node_modules", true)
                    setRowChecked("/home/al/Library/Developer/Xcode/DerivedData", true)
                    root.ready = true
                }
            }
            Column {
                anchors.fill: parent
                anchors.margins: 24
                spacing: 12
                Repeater {
                    model: root.ready ? devModel.entries : null
                    delegate: DevJunkListEntry {
                        width: parent.width
                        viewModel: devModel
                    }
                }
            }
        })qml";
    QString error;
    // A Column does not scroll, so the image itself must be tall enough for the whole list. Rows
    // below 1380 would be cut off without failing the test.
    const PaletteImages images =
        renderQmlInBothPalettes(QStringLiteral("developer-groups"), qml, QSize(860, 1380), &error);
    // Fatal, because the content checks mean nothing without an image. The renderer's error text
    // is printed with the failure.
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    EXPECT_TRUE(hasContent(images.light));
    EXPECT_TRUE(hasContent(images.dark));
}

// Loads the complete view over the small report, with no scan duration set and no callback, unlike
// the richer fixture further down.
TEST_F(DevJunkScreenshot, SectionScreenLoads) {
    const QByteArray qml = R"qml(
        import QtQuick
        import Tidvane
        Rectangle {
            color: Theme.windowBackground
            DevJunkChannelView { anchors.fill: parent }
        })qml";
    QString error;
    const PaletteImages images =
        renderQmlInBothPalettes(QStringLiteral("developer-screen"), qml, QSize(900, 700), &error);
    ASSERT_FALSE(images.light.isNull()) << error.toStdString();
    EXPECT_TRUE(hasContent(images.light));
}

// The whole screen, over the small report with a simulator, a virtual
// device, Claude's VM, a Docker engine and space held by open apps.
class DevScreenScreenshot : public DevJunkScreenshot {
protected:
    // The base constructor has already published the scanner. Replacing the report inside that
    // same object is enough, and the services need no second registration.
    DevScreenScreenshot() {
        StorageReport report = devReport();
        const std::string devices = "/home/al/Library/Developer/CoreSimulator/Devices/";
        const char* udids[] = {"6F1D2C3B-4A59-4E8F-9B7A-0C1D2E3F4A5B", "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D",
                               "11111111-2222-4333-8444-555555555555"};
        const char* names[] = {"iPhone 15 Pro", "iPad Air (5ª geração)", "iPhone SE"};
        const DevelopmentResource::State states[] = {DevelopmentResource::State::review,
                                                     DevelopmentResource::State::inUse,
                                                     DevelopmentResource::State::unknown};
        // The three arrays are parallel: index i picks the folder, name and state of one
        // simulator. A fourth simulator needs an entry in each array and a higher bound.
        for (int i = 0; i < 3; ++i) {
            const std::string folder = devices + udids[i];
            report.developmentResources.push_back({.kind = DevelopmentResource::Kind::ios, .title = names[i],
                                                   .url = folder, .state = states[i], .evidence = {},
                                                   .guidance = {}});
            // The finding carries the same url as the resource above, which ties the size to the
            // device. Sizes fall with the index: 2700, 1800 and 900 MB.
            report.findings.push_back(devFinding(folder, names[i], std::nullopt, (3 - i) * 900 * MB));
        }
        // The resource has the raw device name while its finding is called "Pixel 7"; the url is
        // what the two share.
        report.developmentResources.push_back({.kind = DevelopmentResource::Kind::android, .title = "Pixel_7_API_34",
                                               .url = "/home/al/.android/avd/Pixel_7_API_34.avd",
                                               .state = DevelopmentResource::State::review, .evidence = {},
                                               .guidance = {}});
        report.findings.push_back(
            devFinding("/home/al/.android/avd/Pixel_7_API_34.avd", "Pixel 7", std::nullopt, 7 * GB));
        // Its boot snapshots, measured on their own: what its button frees.
        report.findings.push_back(devFinding("/home/al/.android/avd/Pixel_7_API_34.avd/snapshots",
                                             "Android · Pixel_7_API_34 · snapshots de boot", std::nullopt,
                                             1680 * MB, StorageDisposition::protected_));
        // Unlike the devices above, this one is a finding alone, with no development resource
        // beside it.
        report.findings.push_back(devFinding("/home/al/Library/Application Support/Claude/vm_bundles", "VM",
                                             std::nullopt, 11 * GB));
        // Held space needs both the inUse disposition and the name of the app that blocks it,
        // which is filled in next.
        auto held = devFinding("/home/al/Movies/projeto.fcpbundle", "Projeto", JunkCategory::installers, 2 * GB,
                               StorageDisposition::inUse);
        held.blockedBy = "Editor de Vídeo";
        report.findings.push_back(held);
        DockerInventory docker{.socket = "/run/docker.sock", .daemonID = "D1", .images = {}, .caches = {}};
        // Two images of equal size that differ in use: the first has no containers, the second has
        // one.
        docker.images = {{.id = "sha256:a", .names = {"postgres:15"}, .size = GB, .containers = 0},
                         {.id = "sha256:b", .names = {"node:20"}, .size = GB, .containers = 1}};
        // The age is counted back from the current time, so the cache is 72 hours old whenever the
        // test runs. A fixed date would keep ageing.
        docker.caches = {{.id = "old", .inUse = false, .lastUsed = platform::now() - std::chrono::hours(72),
                          .size = GB}};
        report.dockerInventory = docker;
        scanner->setStorageReport(report);
        // A duration stands for a finished analysis. The first-run tests below set it back to
        // nullopt.
        scanner->setLastScanDurationSeconds(42.0);
    }

    // Drives the screen's view model, then lets the springs come to rest.
    static PrepareScreen drive(std::function<void(ui::DevJunkModel&)> change) {
        // The returned callback runs later, inside the renderer, so it must own the change.
        // Capturing it by reference would leave it dangling once drive() returns.
        return [change = std::move(change)](QObject* root) {
            auto* model = root->findChild<ui::DevJunkModel*>();
            // A failed ASSERT leaves just this lambda, which is why it returns void. The renderer
            // carries on, and the failure is still recorded.
            ASSERT_TRUE(model);
            change(*model);
            // Events are pumped for 900 ms of real time in slices of up to 20 ms. Sleeping instead
            // would block the event loop, and the animations would not advance.
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 900) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        };
    }

    // Its assertions end this helper and not the calling test, so any state a test restores after
    // render() is restored even when rendering fails.
    void render(const char* name, const PrepareScreen& prepare, QSize size = QSize(900, 760)) {
        const QByteArray qml = R"qml(
            import QtQuick
            import Tidvane
            Rectangle {
                color: Theme.contentBackground
                DevJunkChannelView { anchors.fill: parent }
            })qml";
        QString error;
        // An empty prepare leaves the screen as it loaded; otherwise it gets the root object
        // before the images are returned.
        const PaletteImages images = renderQmlInBothPalettes(QString::fromUtf8(name), qml, size, &error, prepare);
        ASSERT_FALSE(images.light.isNull()) << error.toStdString();
        EXPECT_TRUE(hasContent(images.light));
        EXPECT_TRUE(hasContent(images.dark));
    }
};

TEST_F(DevScreenScreenshot, FirstRun) {
    // Just the duration is cleared. The report keeps its findings, so this state differs from one
    // with an empty report.
    scanner->setLastScanDurationSeconds(std::nullopt);
    render("developer-first-run", {});
}

TEST_F(DevScreenScreenshot, TheFirstAnalysisRunning) {
    scanner->setLastScanDurationSeconds(std::nullopt);
    // With no duration, an empty report and the scanning flag set, nothing from an earlier
    // analysis is left to show.
    scanner->setStorageReport({});
    scanner->setIsScanningJunk(true);
    render("developer-first-analysis", {});
    scanner->setIsScanningJunk(false);
}

TEST_F(DevScreenScreenshot, FullLayout) {
    // Both changes happen in one callback, before the wait, so the image shows the marked rows and
    // the closed group at rest.
    render("developer-full", drive([](ui::DevJunkModel& model) {
               model.markRecommended();
               model.setGroupOpen("Claude Code e Desktop", false);
           }),
           QSize(900, 1000));
}

// Scrolled into the first group: its header stays at the top of the list.
TEST_F(DevScreenScreenshot, PinnedGroupHeader) {
    // Scrolls the list item directly instead of going through drive(), since the position belongs
    // to the view and not to the model.
    render("developer-scrolled", [](QObject* root) {
        auto* list = root->findChild<QQuickItem*>(QStringLiteral("devList"));
        ASSERT_TRUE(list);
        // 150 below the end of what heads the list: inside the first group.
        auto* header = list->property("headerItem").value<QQuickItem*>();
        ASSERT_TRUE(header);
        // A ListView places its header above the first row, usually at a negative y. With y at
        // -400 and a height of 400, contentY becomes 150, which is 150 into the rows whatever the
        // header's height.
        list->setProperty("contentY", header->y() + header->height() + 150);
        // Requests a new frame so the scroll is laid out during the wait below.
        list->window()->update();
        auto* pinned = root->findChild<QQuickItem*>(QStringLiteral("pinnedGroupHeader"));
        ASSERT_TRUE(pinned);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Checked after the wait, because visibility and title follow the scroll position. The
        // title must be that of the first group.
        EXPECT_TRUE(pinned->isVisible());
        EXPECT_EQ(pinned->property("title").toString(), QStringLiteral("Xcode e iOS"));
    });
}

TEST_F(DevScreenScreenshot, PesosPesados) {
    render("developer-heavyweights", drive([](ui::DevJunkModel& model) { model.setPanelOpen(true); }),
           QSize(900, 1000));
}

// A report without a simulator, a virtual device, Claude's VM or a Docker
// engine, under "Pesos pesados": the message instead of a blank list.
TEST_F(DevScreenScreenshot, PesosPesadosWithNothingToShow) {
    // Replaces the richer report from the constructor, so the filter has no heavy items to list.
    scanner->setStorageReport(devReport());
    render("developer-heavyweights-empty", drive([](ui::DevJunkModel& model) {
               // The filter is chosen by its visible label. The empty state is expected at once,
               // before the wait for animations starts.
               model.setActiveFilter("Pesos pesados");
               EXPECT_TRUE(model.emptyShown());
           }));
}

TEST_F(DevScreenScreenshot, SearchWithoutResults) {
    render("developer-search-empty", drive([](ui::DevJunkModel& model) { model.setSearch("gradle-wrapper"); }));
}

TEST_F(DevScreenScreenshot, Busy) {
    // Flag and progress text are set before rendering, so the view loads with the cleanup already
    // under way. Marking rows and opening the panel then happen while it is busy.
    scanner->setIsCleaningJunk(true);
    scanner->setCleanupProgress("Limpando snapshots de boot do emulador Pixel_7_API_34...");
    render("developer-busy", drive([](ui::DevJunkModel& model) {
        model.markRecommended();
        model.setPanelOpen(true);
    }),
           QSize(900, 1000));
    scanner->setIsCleaningJunk(false);
}

}  // namespace
}  // namespace tidvane::test
