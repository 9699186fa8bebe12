// Every screen of the app's window over a large generated home, driven the
// way users drive it: each chip, filter and picker in turn and back, the
// search typed letter by letter and erased, groups opened and closed, lists
// scrolled to their end and back, rows and groups ticked and unticked, a
// cleanup of one row and of a whole group (to the Trash and "Apagar agora"),
// an Undo, and a new analysis published while the list is shown. After each
// step the event loop runs, deferred deletions included, and the window is
// drawn, which runs the polish and layout pass over what the step changed.
// A crash fails the program; a QML warning, or the engine's about a context
// already destroyed, fails the screen.
#include <gtest/gtest.h>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

#include "support/wait_for.h"
#include "ui/support/app_window.h"
#include "ui/support/qml_warnings.h"
#include "ui/support/screen_window.h"

namespace tidvane::ui {
namespace {

using test::DemoHome;
using test::ScreenWindow;

// What the search fields are given: the names users typed when a list
// changed under them, and accents (which match nothing at their end).
const char* const kSearches[] = {"pnpm", "gradle", "scripts-foto", "ção"};

// At most this many of a kind are pressed on a screen: the first of a long
// list behave as the rest, and the run stays within minutes.
constexpr int kEachKind = 4;

class Stress : public test::AppWindowTest {
protected:
    explicit Stress(DemoHome::Shape shape) : AppWindowTest(shape) {}

    // Loads the window over the analysed home.
    void open() {
        window = load();
        ASSERT_NE(window, nullptr);
        window->resize(1120, 760);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
        demo.analyze();
        settle();
    }

    // The event loop for a moment (queued work, deferred deletions, timers),
    // then a frame: the polish and layout pass over everything the step
    // changed, as the next frame on screen would run it.
    void settle(int milliseconds = 5) {
        QTest::qWait(milliseconds);
        (void)window->grabWindow();
    }

    // Until no analysis, listing or cleanup runs, the list shown meanwhile.
    void waitIdle() {
        const auto& scanner = demo.scanner();
        const auto busy = [&] {
            return scanner.isScanningJunk() || scanner.isScanningDiskMap() ||
                   scanner.isScanningLargeFiles() || scanner.isScanningApps() ||
                   scanner.isScanningLeftovers() || scanner.isScanningTrash() ||
                   scanner.isScanningUpdates() || scanner.isScanningStartupAgents() ||
                   scanner.isScanningDuplicates() || scanner.isCleaningJunk();
        };
        for (int i = 0; i < 1200 && busy(); ++i) settle(50);
        ASSERT_FALSE(busy()) << "the scanner still works after a minute";
        settle();
    }

    // ---- finding what a user sees ----

    // Visible (up the chain), enabled, with a size, inside every clipping
    // parent: what the pointer can reach now.
    static bool reachable(const QQuickItem* item) {
        return item->isVisible() && item->isEnabled() && item->width() > 0 && item->height() > 0 &&
               item->opacity() > 0 && ScreenWindow::inSight(item);
    }
    QList<QQuickItem*> all(const std::function<bool(QQuickItem*)>& wanted) const {
        QList<QQuickItem*> found;
        collect(window->contentItem(), wanted, found);
        return found;
    }
    static void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& wanted,
                        QList<QQuickItem*>& found) {
        if (!item->isVisible()) return;
        if (wanted(item)) found << item;
        for (QQuickItem* child : item->childItems()) collect(child, wanted, found);
    }
    QQuickItem* named(const QString& name) const {
        const auto found =
            all([&](QQuickItem* item) { return item->objectName() == name && reachable(item); });
        return found.isEmpty() ? nullptr : found.first();
    }
    // The screen's own part of the window, its sidebar and review left out.
    QQuickItem* screenRoot() const {
        const auto screens =
            all([](QQuickItem* item) { return typeName(item).startsWith(QStringLiteral("ChannelScreen")); });
        return screens.isEmpty() ? window->contentItem() : screens.first();
    }
    QList<QQuickItem*> onScreen(const std::function<bool(QQuickItem*)>& wanted) const {
        QList<QQuickItem*> found;
        collect(
            screenRoot(), [&](QQuickItem* item) { return wanted(item) && reachable(item); }, found);
        return found;
    }
    static bool isA(const QQuickItem* item, const char* className) { return item->inherits(className); }
    static QString typeName(const QQuickItem* item) {
        return QString::fromLatin1(item->metaObject()->className());
    }

    // ---- acting as a user ----

    void click(QQuickItem* item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
        settle();
    }
    // Clicks `item` if it is still there and reachable (the step before may
    // have taken a list's item away or scrolled it out of sight).
    void clickIfThere(QPointer<QQuickItem> item) {
        if (item && reachable(item)) click(item);
    }

    // The chips, pills and segments of the screen: each in turn, twice over,
    // then the first again (on most screens the one that lists everything).
    void everyFilter() {
        const auto chips = onScreen([](QQuickItem* item) {
            const QString name = item->objectName();
            return name.startsWith(QStringLiteral("pill-")) || name.startsWith(QStringLiteral("chip-")) ||
                   name == QStringLiteral("scopeChip") ||
                   (isA(item, "QQuickAbstractButton") && item->parentItem() &&
                    typeName(item->parentItem()->parentItem() ? item->parentItem()->parentItem() : item)
                        .startsWith(QStringLiteral("SegmentedPicker")));
        });
        QList<QPointer<QQuickItem>> order;
        for (QQuickItem* chip : chips) order << chip;
        for (const auto& chip : order) clickIfThere(chip);
        for (const auto& chip : order) clickIfThere(chip);
        if (!order.isEmpty()) clickIfThere(order.first());
    }

    // Each picker (a combo box): every choice from the keyboard, then back.
    void everyPicker() {
        const auto pickers = onScreen([](QQuickItem* item) { return isA(item, "QQuickComboBox"); });
        for (QPointer<QQuickItem> picker : pickers) {
            if (!picker || !reachable(picker)) continue;
            const int count = picker->property("count").toInt();
            const int first = picker->property("currentIndex").toInt();
            picker->forceActiveFocus(Qt::TabFocusReason);
            for (int i = first; i + 1 < count && picker; ++i) {
                QTest::keyClick(window, Qt::Key_Down);
                settle();
            }
            for (int i = count - 1; i > first && picker; --i) {
                QTest::keyClick(window, Qt::Key_Up);
                settle();
            }
        }
    }

    // Each text field: every search typed a letter at a time, each letter
    // erased the same way.
    void everySearch() {
        const auto fields = onScreen([](QQuickItem* item) { return isA(item, "QQuickTextInput"); });
        for (QPointer<QQuickItem> field : fields) {
            for (const char* search : kSearches) {
                if (!field || !reachable(field)) break;
                click(field);
                field->forceActiveFocus(Qt::MouseFocusReason);
                const QString text = QString::fromUtf8(search);
                for (const QChar letter : text) {
                    if (letter.unicode() < 0x80) {
                        QTest::keyClick(window, static_cast<char>(letter.unicode()));
                    } else {  // an accented letter, as an input method hands it over
                        QTest::sendKeyEvent(QTest::Press, window, Qt::Key_unknown, QString(letter), {});
                        QTest::sendKeyEvent(QTest::Release, window, Qt::Key_unknown, QString(letter), {});
                    }
                    settle();
                }
                for (qsizetype i = 0; i < text.size() && field; ++i) {
                    QTest::keyClick(window, Qt::Key_Backspace);
                    settle();
                }
            }
        }
    }

    // Group headers and disclosures: each closed and opened again; the
    // expand-all button twice.
    void everyGroup() {
        const auto headers = onScreen([](QQuickItem* item) {
            const QString type = typeName(item);
            return type.contains(QStringLiteral("GroupHeader")) ||
                   type.startsWith(QStringLiteral("DisclosureGroup")) ||
                   item->objectName().endsWith(QStringLiteral("Disclosure"));
        });
        QList<QPointer<QQuickItem>> order;
        for (QQuickItem* header : headers.mid(0, kEachKind)) order << header;
        for (const auto& header : order) {
            clickIfThere(header);
            clickIfThere(header);
        }
        if (QPointer<QQuickItem> expand = named(QStringLiteral("expandAllButton"))) {
            click(expand);
            clickIfThere(expand);
        }
    }

    // The boxes of groups and rows: the first few ticked, then unticked.
    void everyBox() {
        const auto boxes = onScreen([](QQuickItem* item) { return isA(item, "QQuickCheckBox"); });
        QList<QPointer<QQuickItem>> order;
        for (QQuickItem* box : boxes.mid(0, kEachKind)) order << box;
        for (const auto& box : order) clickIfThere(box);
        for (const auto& box : order) clickIfThere(box);
        for (const char* name : {"markRecommendedButton", "markVisibleButton", "clearButton",
                                 "selectAllButton", "selectRecommendedButton"}) {
            if (QQuickItem* button = named(QString::fromLatin1(name))) click(button);
        }
        if (QQuickItem* clear = named(QStringLiteral("clearButton"))) click(clear);
    }

    // Every list and scrolled pane: to its end a page at a time, and back.
    void everyScroll() {
        const auto panes = onScreen([](QQuickItem* item) { return isA(item, "QQuickFlickable"); });
        for (QPointer<QQuickItem> pane : panes) {
            for (int page = 0; page < 30 && pane; ++page) {
                const qreal end = pane->property("contentHeight").toReal() - pane->height() +
                                  pane->property("originY").toReal();
                const qreal y = pane->property("contentY").toReal();
                if (y >= end) break;
                pane->setProperty("contentY", std::min(end, y + pane->height()));
                settle();
            }
            for (int page = 0; page < 30 && pane; ++page) {
                const qreal top = pane->property("originY").toReal();
                const qreal y = pane->property("contentY").toReal();
                if (y <= top) break;
                pane->setProperty("contentY", std::max(top, y - pane->height()));
                settle();
            }
        }
    }

    // ---- a cleanup through the review sheet ----

    static bool isGroupBox(const QQuickItem* item) {
        if (typeName(item).startsWith(QStringLiteral("GroupCheckBox")) ||
            item->objectName() == QStringLiteral("groupCheckBox"))
            return true;
        for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
            if (typeName(up).contains(QStringLiteral("GroupHeader"))) return true;
        }
        return false;
    }
    // Ticks the first row (or group) that can be ticked and opens the
    // screen's review; whether a review was asked for.
    bool reviewFirst(bool group) {
        const auto boxes = onScreen([&](QQuickItem* item) {
            return isA(item, "QQuickCheckBox") && isGroupBox(item) == group &&
                   item->property("checkState").toInt() == Qt::Unchecked &&
                   item->objectName() != QStringLiteral("showBlockedCheckBox") &&
                   item->objectName() != QStringLiteral("autoCheckBox");
        });
        QQuickItem* review = nullptr;
        for (QQuickItem* box : boxes) {
            click(box);
            for (const char* name : {"cleanupButton", "reviewButton"}) {
                if ((review = named(QString::fromLatin1(name)))) break;
            }
            if (review) break;
        }
        if (!review) return false;
        click(review);
        return waitFor([&] { return demo.scanner().cleanupRequest().has_value(); });
    }
    QQuickItem* segment(const QString& text) const {
        const auto found = all([&](QQuickItem* item) {
            return isA(item, "QQuickAbstractButton") && item->property("text").toString() == text &&
                   reachable(item);
        });
        return found.isEmpty() ? nullptr : found.first();
    }
    template <class Done>
    bool waitFor(Done done, int milliseconds = 30000) {
        const QDeadlineTimer deadline(test::scaled(milliseconds));
        while (!done() && !deadline.hasExpired()) settle(50);
        return done();
    }
    // A review that opens with nothing chosen (each of its rows changed in
    // the last hour, say) gets its first row ticked, as a user would.
    void chooseFirstRowIfNoneIs() {
        const auto& request = demo.scanner().cleanupRequest();
        if (!request || !request->initialSelection.empty()) return;
        QQuickItem* rows = named(QStringLiteral("reviewRows"));
        if (!rows) return;
        const auto boxes = all([&](QQuickItem* item) {
            if (!isA(item, "QQuickCheckBox") || isGroupBox(item) || !reachable(item)) return false;
            for (const QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
                if (up == rows) return true;
            }
            return false;
        });
        if (!boxes.isEmpty()) click(boxes.first());
    }
    // The review open now carried out: to the Trash (then undone) or deleted
    // now, held as a user holds the button; then the sheet closed.
    // Where every chosen row can only be removed for good (Podman's, say),
    // the Trash stands disabled beside "Apagar agora", already chosen: the
    // user holds that instead.
    void carryOut(bool permanent) {
        const QString deleteNow = QStringLiteral("Apagar agora · libera o espaço");
        const QString toTrash = QStringLiteral("Mover para a Lixeira · dá para desfazer");
        QQuickItem* destination = nullptr;
        ASSERT_TRUE(waitFor([&] { return (destination = segment(deleteNow)) != nullptr; }, 10000)) << "no sheet";
        chooseFirstRowIfNoneIs();
        if (!permanent) {
            if (QQuickItem* trash = segment(toTrash)) {
                destination = trash;
            } else {
                const auto shown = all([&](QQuickItem* item) {
                    return isA(item, "QQuickAbstractButton") && item->property("text").toString() == toTrash &&
                           ScreenWindow::inSight(item);
                });
                ASSERT_EQ(shown.size(), 1) << "no Trash in the destination";
                EXPECT_FALSE(shown.first()->isEnabled());
                EXPECT_TRUE(destination->property("isCurrent").toBool())
                    << "the Trash is disabled but \"Apagar agora\" is not the destination shown";
                permanent = true;
            }
        }
        if (!destination->property("isCurrent").toBool()) click(destination);
        const auto outcome = [&] { return named(QStringLiteral("outcomeHeadline")) != nullptr; };
        if (QQuickItem* hold = permanent ? nullptr : named(QStringLiteral("moveButton"))) {
            click(hold);
        } else {
            QQuickItem* button = nullptr;
            ASSERT_TRUE(
                waitFor([&] { return (button = named(QStringLiteral("holdButton"))) != nullptr; }, 10000));
            const QPoint centre =
                button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
            QTest::mousePress(window, Qt::LeftButton, {}, centre);
            EXPECT_TRUE(waitFor(outcome, 10000)) << "the hold confirmed nothing";
            QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
        }
        EXPECT_TRUE(waitFor(outcome)) << "no outcome";
        waitIdle();
        // Only what went to the Trash can be undone: a row its own tool
        // removes (Flatpak's runtimes, say) never passes through it.
        if (!permanent && !demo.scanner().lastTrashReceipts().empty()) {
            if (QQuickItem* undo = named(QStringLiteral("undoButton"))) {
                click(undo);
                waitIdle();
            } else {
                ADD_FAILURE() << "no Undo after a move to the Trash";
            }
        }
        if (QQuickItem* done = named(QStringLiteral("doneButton"))) click(done);
        waitIdle();
    }
    // One row to the Trash and back, then a whole group deleted now, where
    // the screen has rows to review.
    void cleanUps() {
        if (reviewFirst(false)) carryOut(false);
        if (reviewFirst(true)) carryOut(true);
    }

    // The window as it is now, into build/screenshots/<name>.png, to look at.
    void capture(const char* name) {
        QDir().mkpath(QStringLiteral(TIDVANE_SCREENSHOT_DIR));
        window->grabWindow().save(QStringLiteral(TIDVANE_SCREENSHOT_DIR "/%1.png").arg(QLatin1String(name)));
    }

    // A new analysis published while the screen shows its list: a real one
    // where the list is the analysis (`real`), elsewhere the last one
    // published again, which every screen that reads it takes in as new
    // (an analysis of the large home costs some twenty seconds under the
    // sanitizers).
    void analyseAgain(bool real) {
        DiskScannerService& scanner = demo.scanner();
        if (real) {
            QCoro::waitFor(scanner.analyzeStorage(false));
            settle();
            QCoro::waitFor(scanner.scanTrash(true));
        } else {
            scanner.setStorageReport(StorageReport(scanner.storageReport()));
        }
        waitIdle();
    }

    // Everything above, on the screen shown now.
    void driveScreen(bool realAnalysis) {
        everyFilter();
        everyPicker();
        everySearch();
        everyGroup();
        everyBox();
        everyScroll();
        cleanUps();
        analyseAgain(realAnalysis);
        everyFilter();
        everyScroll();
    }

    QQuickWindow* window = nullptr;
};

class PythonTodayHome : public Stress {
protected:
    PythonTodayHome() : Stress(DemoHome::Shape::pythonToday) {}
};
class LargeHome : public Stress {
protected:
    LargeHome() : Stress(DemoHome::Shape::large) {}
};

// The developer screen on a home where the largest group, a project changed
// today, holds nothing recommended: "Recomendados" takes that group away,
// moves the package group up and takes its Poetry row away, all in one
// change, the group open; the search does the same a letter at a time.
TEST_F(PythonTodayHome, DeveloperListChangesUnderItsOpenGroups) {
    const test::QmlWarnings warnings(true);
    open();
    showSettled(SorvikChannel::devAndAI);
    ASSERT_NE(named(QStringLiteral("pill-Recomendados")), nullptr);
    capture("stress-developer-python-today");
    for (int round = 0; round < 3; ++round) {
        click(named(QStringLiteral("pill-Recomendados")));
        click(named(QStringLiteral("pill-Tudo")));
    }
    everySearch();
    driveScreen(true);
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join(QLatin1Char('\n')).toStdString();
}

// Each screen over the large home, a test of its own so that each has its own
// time limit and a slow screen leaves the others theirs: shown, driven, then
// left for the overview (the overview itself for the history), as a user goes
// on, so that its teardown runs while its work may still post back.
class LargeHomeScreen : public LargeHome, public ::testing::WithParamInterface<SorvikChannel> {};

TEST_P(LargeHomeScreen, DrivenAsUsersDo) {
    const SorvikChannel channel = GetParam();
    const std::string name(title(channel));
    const test::QmlWarnings warnings(true);
    open();
    showSettled(channel);
    if (channel == SorvikChannel::devAndAI) capture("stress-developer-large");
    if (std::getenv("TIDVANE_STRESS_DUMP")) {
        for (QQuickItem* item : onScreen([](QQuickItem* item) {
                 return !item->objectName().isEmpty() || isA(item, "QQuickAbstractButton") ||
                        isA(item, "QQuickFlickable") || isA(item, "QQuickTextInput");
             })) {
            std::cout << name << ": " << typeName(item).toStdString() << " '" << item->objectName().toStdString()
                      << "' " << item->property("text").toString().left(40).toStdString() << "\n";
        }
    }
    QElapsedTimer clock;
    clock.start();
    driveScreen(channel == SorvikChannel::devAndAI || channel == SorvikChannel::systemJunk);
    // What the screen costs, and how long its lists were, in the log
    // (bench/screens-stress-bench gathers these lines).
    std::cout << "screen time: " << name << ": " << clock.elapsed() << " ms;";
    for (QQuickItem* list : all([](QQuickItem* item) { return isA(item, "QQuickListView"); }))
        std::cout << " " << list->objectName().toStdString() << " " << list->property("count").toInt();
    std::cout << std::endl;

    showSettled(channel == SorvikChannel::home ? SorvikChannel::history : SorvikChannel::home);
    settle();
    EXPECT_TRUE(warnings.all().isEmpty()) << warnings.all().join(QLatin1Char('\n')).toStdString();
}

// The test's name: the section's own, in the code's words (titles carry
// accents and spaces, which test names cannot).
std::string codeName(SorvikChannel channel) {
    switch (channel) {
        case SorvikChannel::home: return "home";
        case SorvikChannel::systemJunk: return "systemJunk";
        case SorvikChannel::diskMap: return "diskMap";
        case SorvikChannel::largeAndOld: return "largeAndOld";
        case SorvikChannel::uninstaller: return "uninstaller";
        case SorvikChannel::leftovers: return "leftovers";
        case SorvikChannel::trash: return "trash";
        case SorvikChannel::appUpdater: return "appUpdater";
        case SorvikChannel::devAndAI: return "devAndAI";
        case SorvikChannel::startupItems: return "startupItems";
        case SorvikChannel::duplicates: return "duplicates";
        case SorvikChannel::developerStorage: return "developerStorage";
        case SorvikChannel::history: return "history";
    }
    return "section" + std::to_string(rawValue(channel));
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, LargeHomeScreen, ::testing::ValuesIn(allSorvikChannels()),
                         [](const ::testing::TestParamInfo<SorvikChannel>& info) { return codeName(info.param); });

}  // namespace
}  // namespace tidvane::ui
