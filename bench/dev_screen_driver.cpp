// The "Dev, IA & Projetos" screen of the app's window over the large demo
// home (scripts/demo-home --large), analysed, driven as a user drives it:
// each chip clicked in turn, a search typed a letter at a time and erased,
// the list scrolled a page at a time to its end and back; first with the
// groups as the screen opens them, then with every group open. Each step is
// timed from the input to the list settled: the events it queued handled,
// the deferred deletions done and the next frame drawn.
//
//     dev_screen_driver [--rounds N] [--size WxH]
//
// Prints one line per kind of step and state of the groups: how many steps,
// their median, 90th percentile and longest time in milliseconds. Ends with
// status 1 when the screen or one of its controls is not found.

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/sorvik_channel.h"
#include "support/program_private_root.h"
#include "ui/developer/dev_junk_model.h"
#include "ui/support/demo_app_window.h"
#include "ui/support/find_item.h"

Q_IMPORT_QML_PLUGIN(TidvanePlugin)

namespace {

using tidvane::SorvikChannel;
using tidvane::test::DemoAppWindow;

struct Options {
    int rounds = 3;
    QSize size{1120, 760};
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (i + 1 >= argc) return std::nullopt;
        if (argument == "--rounds") {
            options.rounds = std::atoi(argv[++i]);
        } else if (argument == "--size") {
            int width = 0;
            int height = 0;
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return std::nullopt;
            options.size = QSize(width, height);
        } else {
            return std::nullopt;
        }
    }
    if (options.rounds <= 0 || options.size.width() < 900 || options.size.height() < 600) return std::nullopt;
    return options;
}

class Timings {
public:
    void add(double milliseconds) { values_.push_back(milliseconds); }
    void print(const char* what) {
        if (values_.empty()) {
            std::printf("%-34s no steps\n", what);
            return;
        }
        std::sort(values_.begin(), values_.end());
        const auto at = [&](double share) {
            return values_[std::min(values_.size() - 1, static_cast<std::size_t>(share * values_.size()))];
        };
        std::printf("%-34s %4zu steps  median %7.1f ms  p90 %7.1f ms  max %7.1f ms\n", what, values_.size(),
                    at(0.5), at(0.9), values_.back());
        std::fflush(stdout);
    }

private:
    std::vector<double> values_;
};

class Driver {
public:
    Driver(DemoAppWindow& app, const Options& options) : app_(app), options_(options) {}

    void run() {
        window_ = app_.load();
        if (!window_) throw std::runtime_error("the main window did not load");
        window_->resize(options_.size);
        if (!QTest::qWaitForWindowExposed(window_)) throw std::runtime_error("the window was not shown");
        app_.demo.analyze();
        app_.navigation.setChannel(SorvikChannel::devAndAI);
        settleLong();
        model_ = DemoAppWindow::screen(window_)->findChild<tidvane::ui::DevJunkModel*>();
        if (!model_) throw std::runtime_error("no developer screen");
        const auto* groups = qobject_cast<const QAbstractItemModel*>(model_->groups());
        std::printf("%d groups listed, %lld findings available\n", groups ? groups->rowCount() : -1,
                    static_cast<long long>(model_->available().size()));

        drive("as opened");
        // Every group open: the most rows the list can hold ("Recolher grupos"
        // first when some are open, then "Expandir grupos").
        if (!model_->allGroupsCollapsed()) model_->toggleAllGroups();
        model_->toggleAllGroups();
        settleLong();
        drive("every group open");
    }

private:
    void drive(const char* state) {
        Timings chips;
        Timings letters;
        Timings scrolls;
        std::printf("%s: %lld findings listed\n", state, static_cast<long long>(model_->visible().size()));
        for (int round = 0; round < options_.rounds; ++round) {
            everyChip(chips);
            if (model_->activeFilter() != model_->pills().value(0))
                throw std::runtime_error("the chips did not end on the first");
            search(letters);
            if (!model_->search().isEmpty()) throw std::runtime_error("the search was not erased");
            scroll(scrolls);
        }
        chips.print((std::string("chip, ") + state).c_str());
        letters.print((std::string("search letter, ") + state).c_str());
        scrolls.print((std::string("scroll a page, ") + state).c_str());
    }

    // The events the step queued, the deferred deletions, then a frame.
    void settle() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        (void)window_->grabWindow();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Between steps: the timers the step started have run out.
    void settleLong() {
        QTest::qWait(300);
        (void)window_->grabWindow();
    }
    double timed(const std::function<void()>& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        settle();
        const double milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        settleLong();
        return milliseconds;
    }

    QQuickItem* named(const QString& name) const {
        QQuickItem* item = tidvane::test::findItem(window_->contentItem(), name);
        if (!item) throw std::runtime_error("no " + name.toStdString() + " on the developer screen");
        return item;
    }
    void click(QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window_, Qt::LeftButton, {}, centre.toPoint());
    }

    void everyChip(Timings& timings) {
        // Each in turn, then the first (which lists everything) again.
        QStringList pills = model_->pills();
        if (!pills.isEmpty()) pills << pills.first();
        for (const QString& pill : pills) {
            QQuickItem* chip = named(QStringLiteral("pill-") + pill);
            timings.add(timed([&] { click(chip); }));
        }
    }

    void search(Timings& timings) {
        QQuickItem* field = named(QStringLiteral("searchField"));
        click(field);
        field->forceActiveFocus(Qt::MouseFocusReason);
        settleLong();
        const QString text = QStringLiteral("gradle");
        for (const QChar letter : text)
            timings.add(timed([&] { QTest::keyClick(window_, static_cast<char>(letter.unicode())); }));
        if (model_->search() != text) throw std::runtime_error("the search field did not take the letters");
        for (qsizetype i = 0; i < text.size(); ++i)
            timings.add(timed([&] { QTest::keyClick(window_, Qt::Key_Backspace); }));
    }

    void scroll(Timings& timings) {
        QQuickItem* list = named(QStringLiteral("devList"));
        for (int page = 0; page < 40; ++page) {
            const qreal end = list->property("contentHeight").toReal() - list->height() +
                              list->property("originY").toReal();
            const qreal y = list->property("contentY").toReal();
            if (y >= end) break;
            timings.add(timed([&] { list->setProperty("contentY", std::min(end, y + list->height())); }));
        }
        for (int page = 0; page < 40; ++page) {
            const qreal top = list->property("originY").toReal();
            const qreal y = list->property("contentY").toReal();
            if (y <= top) break;
            timings.add(timed([&] { list->setProperty("contentY", std::max(top, y - list->height())); }));
        }
    }

    DemoAppWindow& app_;
    const Options options_;
    QPointer<QQuickWindow> window_;
    QPointer<tidvane::ui::DevJunkModel> model_;
};

}  // namespace

int main(int argc, char** argv) {
    tidvane::test::prepareScreensPlatform();
    QApplication application(argc, argv);
    tidvane::test::prepareScreensApplication(application);
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: dev_screen_driver [--rounds N] [--size WxH (at least 900x600)]\n", stderr);
        return 2;
    }
    const tidvane::test::ProgramPrivateRoot privateRoot;
    try {
        DemoAppWindow app(tidvane::test::DemoHome::Shape::large);
        Driver(app, *options).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dev_screen_driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
