// The app's window over the demo home, driven as a user would leave it
// running for a long time: an analysis (the overview's analyse button), then
// every section in turn, the recommended review opened and closed, a search
// for duplicates, and the Disk Map into a folder and back, over and over
// until the time given has passed. Run and watched from outside by
// bench/soak, which samples the process's memory, descriptors, threads and
// children.
//
//     soak_driver [--minutes M] [--rest-seconds S]
//
// Prints "ready" once the window is shown and has rested S seconds, one line
// per analysis, "resting" after the last round, and "done" after resting S
// seconds more, just before it tears the window and the services down. Ends
// with status 1 when a step does not finish within its time.

#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/sorvik_channel.h"
#include "platform/system_readings.h"
#include "support/program_private_root.h"
#include "ui/diskmap/disk_map_channel_view_model.h"
#include "ui/duplicates/duplicates_model.h"
#include "ui/home/home_model.h"
#include "ui/support/demo_app_window.h"
#include "ui/support/disk_node_key.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

namespace {

using tidvane::SorvikChannel;
using tidvane::test::DemoAppWindow;

struct Options {
    double minutes = 10;
    int restSeconds = 45;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (i + 1 >= argc) return std::nullopt;
        if (argument == "--minutes") {
            options.minutes = std::atof(argv[++i]);
        } else if (argument == "--rest-seconds") {
            options.restSeconds = std::atoi(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    if (options.minutes <= 0 || options.restSeconds < 0) return std::nullopt;
    return options;
}


// Thrown when a step does not end in time: the soak stops there.
struct Stuck : std::exception {
    explicit Stuck(std::string step) : what_(std::move(step)) {}
    const char* what() const noexcept override { return what_.c_str(); }
    std::string what_;
};

class Soak {
public:
    explicit Soak(DemoAppWindow& app) : app_(app) {}

    bool start() {
        window_ = app_.load();
        if (!window_ || !QTest::qWaitForWindowExposed(window_)) return false;
        settle("the first screen");
        return true;
    }

    // One round; returns the seconds the analysis took.
    double round() {
        const double analysis = analyze();
        for (const SorvikChannel channel : tidvane::allSorvikChannels()) {
            show(channel);
        }
        review();
        searchDuplicates();
        walkDiskMap();
        return analysis;
    }

    void rest() { show(SorvikChannel::home); }

private:
    // Waits until the scanner has been idle across a pause, so work one step
    // chains after another (the Trash listing after an analysis) is counted.
    void settle(const std::string& step, int timeoutMs = 180000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            const int left = timeoutMs - static_cast<int>(timer.elapsed());
            if (left <= 0 || !QTest::qWaitFor([&] { return app_.scannerIdle(); }, left)) throw Stuck(step);
            QTest::qWait(300);
            if (app_.scannerIdle()) return;
        }
    }

    void show(SorvikChannel channel) {
        app_.navigation.setChannel(channel);
        QTest::qWait(300);
        settle("section " + std::string(tidvane::title(channel)));
    }

    // The view model of type T of the section shown.
    template <class T>
    T* viewModel(const char* name) {
        T* found = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                QObject* screen = DemoAppWindow::screen(window_);
                found = screen ? screen->findChild<T*>() : nullptr;
                return found != nullptr;
            },
            10000);
        if (!shown) throw Stuck(std::string("no ") + name + " in the section shown");
        return found;
    }

    double analyze() {
        show(SorvikChannel::home);
        QElapsedTimer timer;
        timer.start();
        viewModel<tidvane::ui::HomeModel>("HomeModel")->analyze();
        if (!app_.demo.scanner().isScanningJunk()) throw Stuck("the analysis did not start");
        settle("the analysis");
        return static_cast<double>(timer.elapsed()) / 1000.0;
    }

    void review() {
        QObject* sheet = app_.openRecommendedReview(window_);
        if (!sheet) throw Stuck("the recommended review did not open");
        QMetaObject::invokeMethod(sheet, "close");
        if (!QTest::qWaitFor([&] { return !app_.demo.scanner().cleanupRequest().has_value(); }, 10000))
            throw Stuck("the recommended review did not close");
    }

    void searchDuplicates() {
        show(SorvikChannel::duplicates);
        viewModel<tidvane::ui::DuplicatesModel>("DuplicatesModel")->search();
        settle("the duplicate search");
    }

    void walkDiskMap() {
        show(SorvikChannel::diskMap);
        auto* map = viewModel<tidvane::ui::DiskMapChannelViewModel>("DiskMapChannelViewModel");
        const auto& crumbs = app_.demo.scanner().diskMapBreadcrumbs();
        if (crumbs.empty()) throw Stuck("the Disk Map shows no folder");
        std::optional<QString> folder;
        for (const tidvane::DiskNode& child : crumbs.back().children) {
            if (child.isDirectory) {
                folder = tidvane::test::keyOf(child);
                break;
            }
        }
        if (!folder) throw Stuck("the Disk Map's home has no folder");
        map->openItem(*folder);
        settle("the Disk Map's folder");
        if (app_.demo.scanner().diskMapBreadcrumbs().size() != 2)
            throw Stuck("the Disk Map did not open the folder");
        map->openCrumb(0);
        settle("the Disk Map's way back");
        if (app_.demo.scanner().diskMapBreadcrumbs().size() != 1) throw Stuck("the Disk Map did not go back");
    }

    DemoAppWindow& app_;
    QPointer<QQuickWindow> window_;
};

}  // namespace

int main(int argc, char** argv) {
    tidvane::test::prepareScreensPlatform();
    QApplication application(argc, argv);
    tidvane::test::prepareScreensApplication(application);
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: soak_driver [--minutes M] [--rest-seconds S]\n", stderr);
        return 2;
    }
    const tidvane::test::ProgramPrivateRoot privateRoot;
    try {
        DemoAppWindow app;
        Soak soak(app);
        if (!soak.start()) {
            std::fputs("soak_driver: the main window did not load\n", stderr);
            return 1;
        }
        QTest::qWait(options->restSeconds * 1000);
        std::printf("ready resident_kib=%ld\n", tidvane::platform::ownResidentKiB());
        std::fflush(stdout);

        QElapsedTimer clock;
        clock.start();
        const auto end = static_cast<qint64>(options->minutes * 60'000);
        int analyses = 0;
        while (clock.elapsed() < end) {
            const double took = soak.round();
            ++analyses;
            std::printf("analysis %d at %.0f s: %.1f s, resident %.1f MiB\n", analyses,
                        static_cast<double>(clock.elapsed()) / 1000.0, took,
                        static_cast<double>(tidvane::platform::ownResidentKiB()) / 1024.0);
            std::fflush(stdout);
        }
        soak.rest();
        std::printf("resting analyses=%d minutes=%.1f\n", analyses,
                    static_cast<double>(clock.elapsed()) / 60'000.0);
        std::fflush(stdout);
        QTest::qWait(options->restSeconds * 1000);
        std::printf("done resident_kib=%ld\n", tidvane::platform::ownResidentKiB());
        std::fflush(stdout);
    } catch (const Stuck& stuck) {
        std::fprintf(stderr, "soak_driver: stuck at %s\n", stuck.what());
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "soak_driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
