// Every section walked with the keyboard alone, as a user without a pointer
// (or with a screen reader) goes through it: each Tab stop is on screen,
// where its focus ring shows and Return acts on what the user sees, and each
// stop tells an assistive technology what it is.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QHash>
#include <QCoroTask>
#include <QPointer>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/cleanup_records.h"
#include "model/sorvik_channel.h"
#include "ui/foundation/accessible_states.h"
#include "ui/support/accessible.h"
#include "ui/support/demo_app_window.h"
#include "ui/support/find_item.h"
#include "ui/support/screen_window.h"
#include "support/wait_for.h"

namespace tidvane::ui {
namespace {

// The app's window over the demo home, with the sections' work run before
// it is walked (the home's analysis, so its cards are there).
class ScreensAccessibilityTest : public ::testing::Test, protected test::DemoAppWindow {
protected:
    explicit ScreensAccessibilityTest(test::UpdateKey updateKey = test::UpdateKey::asBuilt)
        : DemoAppWindow(test::DemoHome::Shape::standard, updateKey) {}

    // Shows `channel` and waits until the work its screen starts has ended.
    bool showSettled(SorvikChannel channel) {
        navigation.setChannel(channel);
        QTest::qWait(300);
        const bool idle = tidvane::test::waitFor([&] { return scannerIdle(); }, 30000);
        QTest::qWait(300);
        return idle;
    }

    // The window over the demo home once the home is analysed (and its
    // copies searched, when asked for), shown; null when it did not show.
    QQuickWindow* analysedAndShown(bool duplicates = false) {
        QCoro::waitFor(demo.scanner().analyzeStorage(false));
        if (duplicates) QCoro::waitFor(demo.scanner().analyzeDuplicates(false));
        QQuickWindow* window = load();
        if (!window || !QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000))) return nullptr;
        return window;
    }

    // The same, and active, as the keyboard and a screen reader need it.
    QQuickWindow* analysedAndActive(bool duplicates = false) {
        QQuickWindow* window = analysedAndShown(duplicates);
        if (!window) return nullptr;
        window->requestActivate();
        return QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)) ? window : nullptr;
    }

    // Gives the focus to the section's row in the sidebar, as a click on it
    // or the arrow keys do; the row it focused, or null.
    static QQuickItem* focusSectionRow(QQuickWindow* window, SorvikChannel channel) {
        for (const char* list : {"primarySections", "exploreSections"}) {
            QQuickItem* sections = test::findItem(window->contentItem(), QString::fromLatin1(list));
            if (!sections) continue;
            QVariant found;
            QMetaObject::invokeMethod(sections, "focusSection", Q_RETURN_ARG(QVariant, found),
                                      Q_ARG(QVariant, rawValue(channel)));
            if (found.toBool()) return window->activeFocusItem();
        }
        return nullptr;
    }
};

// Seen by the user: shown, with some opacity, inside every clipping item
// around it and inside the window.
bool seen(const QQuickItem* item, const QQuickWindow* window) {
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (!up->isVisible() || up->opacity() <= 0.01) return false;
    }
    const QRectF place = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return test::ScreenWindow::inSight(item) &&
           QRectF(0, 0, window->width(), window->height()).adjusted(-1, -1, 1, 1).contains(place);
}

// The first item named `name` under `item` that the user sees.
QQuickItem* firstSeen(QQuickItem* item, QLatin1String name, const QQuickWindow* window) {
    if (item->objectName() == name && seen(item, window)) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = firstSeen(child, name, window)) return found;
    return nullptr;
}

// A left click in the middle of `item`, as the pointer makes it, and the
// work it queues run.
void clickOn(QQuickItem* item) {
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    test::ScreenWindow::settle();
}

QString describe(const QQuickItem* item) {
    const QString text = item->property("text").toString();
    return QStringLiteral("%1 '%2' (%3) at y=%4")
        .arg(item->objectName(), text, QString::fromLatin1(item->metaObject()->className()))
        .arg(item->mapToScene(QPointF(0, 0)).y());
}

// What is wrong with the stop for an assistive technology; empty when
// nothing: it has an interface, a role and a name, and a field's name is
// more than its placeholder.
QString accessibleFault(QQuickItem* item) {
    QAccessibleInterface* face = test::accessibleOf(item);
    if (!face || !face->isValid()) return QStringLiteral("no accessible interface");
    if (face->role() == QAccessible::NoRole) return QStringLiteral("no role");
    const QString name = face->text(QAccessible::Name).trimmed();
    if (name.isEmpty()) return QStringLiteral("no name");
    const QString placeholder = item->property("placeholderText").toString().trimmed();
    if (!placeholder.isEmpty() && name == placeholder) return QStringLiteral("only its placeholder as name");
    if (name.contains(QLatin1Char('&')) && !name.contains(QStringLiteral(" & ")))
        return QStringLiteral("a mnemonic '&' in its name");
    return {};
}

// Presses Tab in `window` until the focus comes back to `start`: each stop
// on the way is seen by the user and readable in the tree.
void expectEveryStopSeenAndNamed(QQuickWindow* window, const QPointer<QQuickItem>& start) {
    QStringList hidden;
    QStringList unreadable;
    int stops = 0;
    bool back = false;
    for (int step = 0; step < 800 && !back; ++step) {
        QTest::keyClick(window, Qt::Key_Tab);
        test::ScreenWindow::settle(10);
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr) << "step " << step << ": the focus left the window";
        if (focused == start.data()) {
            back = true;
            break;
        }
        ++stops;
        if (!seen(focused, window)) hidden << describe(focused);
        if (const QString fault = accessibleFault(focused); !fault.isEmpty())
            unreadable << describe(focused) + QStringLiteral(": ") + fault;
    }
    EXPECT_TRUE(back) << "Tab never came back to its first stop after " << stops << " stops";
    EXPECT_TRUE(hidden.isEmpty()) << "out of sight:\n  " << hidden.join(QStringLiteral("\n  ")).toStdString();
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QStringLiteral("\n  ")).toStdString();
}

// From a section's row in the sidebar, Tab goes through the sidebar and the
// section and comes back to the row; after each press the focused control
// is in sight (the list or page scrolled to it) and readable in the tree.
TEST_F(ScreensAccessibilityTest, EveryTabStopOfEverySectionIsInSightAndNamed) {
    const SorvikChannel channels[] = {
        SorvikChannel::home,        SorvikChannel::systemJunk,   SorvikChannel::diskMap,
        SorvikChannel::largeAndOld, SorvikChannel::uninstaller,  SorvikChannel::leftovers,
        SorvikChannel::trash,       SorvikChannel::appUpdater,   SorvikChannel::devAndAI,
        SorvikChannel::startupItems, SorvikChannel::duplicates,  SorvikChannel::developerStorage,
        SorvikChannel::history,
    };
    QQuickWindow* window = analysedAndActive();
    ASSERT_NE(window, nullptr);

    for (const SorvikChannel channel : channels) {
        SCOPED_TRACE(std::string(title(channel)));
        ASSERT_TRUE(showSettled(channel));
        const test::AccessibilityOn accessibility;
        // A section the sidebar does not list is walked from its first stop.
        QPointer<QQuickItem> start = focusSectionRow(window, channel);
        if (start.isNull()) {
            QTest::keyClick(window, Qt::Key_Tab);
            start = window->activeFocusItem();
        }
        ASSERT_FALSE(start.isNull()) << "no Tab stop";
        expectEveryStopSeenAndNamed(window, start);
    }
}

// The settings window by keyboard alone, each tab in turn: every stop of the
// tab bar and of the tab's cards is in sight and readable.
TEST_F(ScreensAccessibilityTest, EveryTabStopOfTheSettingsIsInSightAndNamed) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    auto* settings = window->findChild<QQuickWindow*>(QStringLiteral("settingsWindow"));
    ASSERT_NE(settings, nullptr);
    QMetaObject::invokeMethod(window, "openSettings");
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings, tidvane::test::scaled(5000)));
    QQuickItem* tabs = test::findItem(settings->contentItem(), QStringLiteral("settingsTabs"));
    ASSERT_NE(tabs, nullptr);
    const int count = tabs->property("count").toInt();
    ASSERT_GT(count, 1);
    for (int tab = 0; tab < count; ++tab) {
        SCOPED_TRACE(tab);
        tabs->setProperty("currentIndex", tab);
        test::ScreenWindow::settle(100);
        const test::AccessibilityOn accessibility;
        QTest::keyClick(settings, Qt::Key_Tab);
        const QPointer<QQuickItem> start = settings->activeFocusItem();
        ASSERT_FALSE(start.isNull()) << "no Tab stop";
        expectEveryStopSeenAndNamed(settings, start);
    }
}

// What the eye reads on each section is in the accessible tree, read the
// way a screen reader reads it: per section, the nodes it must hold (a role
// and a name), and on every section no title with a mnemonic mark and the
// sidebar's disk gauge with a name and a value, and no icon read as a name.
TEST_F(ScreensAccessibilityTest, WhatTheEyeReadsIsInTheTree) {
    struct Expected {
        QAccessible::Role role;
        const char* name;  // a pattern the whole name matches
        // The states it tells: "c" checked, "s" selected, in that order.
        const char* states = ".*";
    };
    struct Case {
        SorvikChannel channel;
        std::vector<Expected> nodes;
    };
    const Case cases[] = {
        // Qt 6.4 gives a menu bar's title the bar's role.
        {SorvikChannel::home,
         {{QAccessible::MenuBar, "Tidvane"},
          {QAccessible::MenuBar, "Navegar"},
          // The section on show is the selected row of the sidebar.
          {QAccessible::Button, "Visão geral", "s"},
          {QAccessible::Button, "Lixeira", ""}}},
        {SorvikChannel::diskMap,
         {{QAccessible::List, "Anel de .+ · .+"}, {QAccessible::ListItem, ".+ · .+ · \\d+ %"},
          {QAccessible::Button, "Mostrar .+ na pasta"}}},
        {SorvikChannel::leftovers,
         {{QAccessible::CheckBox, "Selecionar .+, .*\\d.*"}, {QAccessible::Button, "Mostrar .*/.+ na pasta"}}},
        {SorvikChannel::largeAndOld,
         {{QAccessible::CheckBox, "Selecionar .+, .*\\d.*, .+"},
          // The chosen category chip is checked, the others not: one of a
          // group, a radio button (not the check box Qt 6.4 makes of it).
          {QAccessible::RadioButton, "Todos", "c"},
          {QAccessible::RadioButton, "Vídeos", ""}}},
        {SorvikChannel::uninstaller,
         {{QAccessible::EditableText, "Buscar apps"},
          // The app the pane shows is the selected row, with its size.
          {QAccessible::Button, ".+, .*\\d.*", "s"}}},
        {SorvikChannel::duplicates,
         {{QAccessible::Heading, "\\d+ cópias idênticas · .+"}, {QAccessible::Button, "Abrir ou pré-visualizar .+/.+"},
          {QAccessible::CheckBox, "Selecionar .+, .+/.+, .*\\d.*"}}},
        // The way back is not a second "Visão geral" beside the sidebar's.
        {SorvikChannel::appUpdater, {{QAccessible::Button, "Voltar para a Visão geral"}}},
        {SorvikChannel::devAndAI,
         {{QAccessible::EditableText, "Buscar projetos e pastas"},
          {QAccessible::CheckBox, "Selecionar .+, .*\\d.*"},
          {QAccessible::Button, ".+, .*\\d.*, .+"},
          // The active filter.
          {QAccessible::RadioButton, "Tudo", "c"},
          {QAccessible::RadioButton, "Projetos", ""}}},
        {SorvikChannel::startupItems,
         {{QAccessible::RadioButton, "Todos \\(\\d+\\)", "c"},
          {QAccessible::RadioButton, "Usuário \\(\\d+\\)", ""},
          {QAccessible::Button, "Mostrar o arquivo de .+ na pasta"}}},
        {SorvikChannel::trash,
         {{QAccessible::StaticText, "\\d+(,\\d+)? (bytes|KB|MB|GB)"}, {QAccessible::Button, "Ver .+ na Lixeira"}}},
        {SorvikChannel::history, {{QAccessible::StaticText, "Resultados das limpezas"}}},
        {SorvikChannel::developerStorage, {{QAccessible::EditableText, "Buscar itens do armazenamento"}}},
    };
    QQuickWindow* window = analysedAndShown(true);
    ASSERT_NE(window, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(title(c.channel)));
        ASSERT_TRUE(showSettled(c.channel));
        const test::AccessibilityOn accessibility;
        QStringList tree;
        QStringList marked;
        QStringList glyphs;
        bool gauge = false;
        test::walkAccessibleTree(window, [&](QAccessibleInterface* face) {
            const QString name = face->text(QAccessible::Name);
            const QAccessible::State state = face->state();
            tree << QStringLiteral("%1|%2|%3%4")
                        .arg(static_cast<int>(face->role()))
                        .arg(name, state.checked ? QStringLiteral("c") : QString(),
                             state.selected ? QStringLiteral("s") : QString());
            if (name.contains(QRegularExpression(QStringLiteral("&\\S")))) marked << name;
            // A symbol of the icon font (its private-use code points) read as a name.
            if (name.contains(QRegularExpression(QStringLiteral("[\\x{E000}-\\x{F8FF}]")))) glyphs << name;
            // Qt 6.4 gives a Quick bar no value interface: the name says it.
            if (face->role() == QAccessible::ProgressBar &&
                name.contains(QRegularExpression(QStringLiteral("^Espaço usado no disco · \\d{1,3} %$"))))
                gauge = true;
        });
        for (const Expected& node : c.nodes) {
            const QRegularExpression pattern(QStringLiteral("^%1\\|%2\\|%3$")
                                                 .arg(QString::number(static_cast<int>(node.role)),
                                                      QString::fromUtf8(node.name), QString::fromUtf8(node.states)));
            EXPECT_FALSE(tree.filter(pattern).isEmpty())
                << "no node " << pattern.pattern().toStdString() << " in\n  "
                << tree.join(QStringLiteral("\n  ")).toStdString();
        }
        EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(glyphs.isEmpty()) << "icon glyphs read as names: " << glyphs.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(gauge) << "the disk gauge has no named value";
    }
}

// A screen reader presses a control through its accessible Press action
// (Orca's), not with a click: each kind of button the screens make of a
// plain Qt button answers it as a click, where Qt's own action does nothing.
// Per case, the control (the first shown whose accessible name matches,
// or whose object name is given) and what its press must do: open a
// section, flip a property, or at least click.
TEST_F(ScreensAccessibilityTest, ThePressActionOfEachButtonDoesWhatAClickDoes) {
    struct Case {
        SorvikChannel shown;
        const char* name;        // a pattern the whole accessible name matches, or null
        const char* objectName;  // or the item's object name
        std::optional<SorvikChannel> opens;
        const char* flips;  // a bool property the press turns over, or null
    };
    const Case cases[] = {
        // A section's row in the sidebar.
        {SorvikChannel::home, "Lixeira", nullptr, SorvikChannel::trash, nullptr},
        // The free-space gauge under the sidebar.
        {SorvikChannel::trash, ".+ livres de .+\\. Abrir visão geral\\.", nullptr, SorvikChannel::home, nullptr},
        // The overview's shortcut tiles to the further tools.
        {SorvikChannel::home, nullptr, "toolShortcut", std::nullopt, nullptr},
        // A group of "Dev, IA & Projetos", opened and closed.
        {SorvikChannel::devAndAI, nullptr, "groupHeader", std::nullopt, "isOpen"},
        // An app of the uninstaller's list.
        {SorvikChannel::uninstaller, nullptr, "appRow", std::nullopt, nullptr},
        // The Disk Map's path.
        {SorvikChannel::diskMap, nullptr, "diskMapCrumb", std::nullopt, nullptr},
    };
    QQuickWindow* window = analysedAndShown();
    ASSERT_NE(window, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(title(c.shown)) + " " + (c.name ? c.name : c.objectName));
        ASSERT_TRUE(showSettled(c.shown));
        const test::AccessibilityOn accessibility;
        QPointer<QQuickItem> target;
        test::walkAccessibleTree(window, [&](QAccessibleInterface* face) {
            auto* item = qobject_cast<QQuickItem*>(face->object());
            if (target || !item || !item->isVisible()) return;
            const bool named = c.name && QRegularExpression(QStringLiteral("^%1$").arg(QString::fromUtf8(c.name)))
                                             .match(face->text(QAccessible::Name))
                                             .hasMatch();
            if (named || (c.objectName && item->objectName() == QLatin1String(c.objectName))) target = item;
        });
        ASSERT_FALSE(target.isNull()) << "no such control on show";
        const bool clickable = target->metaObject()->indexOfSignal("clicked()") >= 0;
        std::optional<QSignalSpy> clicks;
        if (clickable) clicks.emplace(target.data(), SIGNAL(clicked()));
        const bool before = c.flips ? target->property(c.flips).toBool() : false;

        ASSERT_TRUE(test::doAccessibleAction(target, QAccessibleActionInterface::pressAction()))
            << "no Press action";
        test::ScreenWindow::settle(50);

        if (clicks) {
            EXPECT_EQ(clicks->count(), 1) << "the press was not one click";
        }
        if (c.opens) {
            EXPECT_EQ(navigation.channel(), *c.opens);
        }
        if (c.flips) {
            ASSERT_FALSE(target.isNull());
            EXPECT_NE(target->property(c.flips).toBool(), before);
        }
    }
}

// A control drawn disabled ("Revisar seleção (0 MB)" before any file is
// chosen) is disabled in the tree too, or a screen reader offers a button
// that does nothing.
TEST_F(ScreensAccessibilityTest, WhatLooksDisabledIsDisabledInTheTree) {
    const SorvikChannel channels[] = {SorvikChannel::largeAndOld, SorvikChannel::duplicates,
                                      SorvikChannel::devAndAI, SorvikChannel::appUpdater,
                                      SorvikChannel::developerStorage};
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tidvane::test::scaled(5000)));
    for (const SorvikChannel channel : channels) {
        SCOPED_TRACE(std::string(title(channel)));
        ASSERT_TRUE(showSettled(channel));
        const test::AccessibilityOn accessibility;
        QStringList enabledInTree;
        QStringList disabledInTree;
        test::walkAccessibleTree(window, [&](QAccessibleInterface* face) {
            const auto* item = qobject_cast<const QQuickItem*>(face->object());
            if (!item) return;
            if (!item->isEnabled() && !face->state().disabled) enabledInTree << face->text(QAccessible::Name);
            if (item->isEnabled() && face->state().disabled) disabledInTree << face->text(QAccessible::Name);
        });
        EXPECT_TRUE(enabledInTree.isEmpty())
            << "disabled on screen, enabled in the tree: " << enabledInTree.join(QStringLiteral(", ")).toStdString();
        EXPECT_TRUE(disabledInTree.isEmpty())
            << "enabled on screen, disabled in the tree: " << disabledInTree.join(QStringLiteral(", ")).toStdString();
    }
}

// The buttons a user finds greyed out are disabled in the tree exactly while
// they look it, and the reader is told when they turn on and off: per
// button, where it is, its name while off, and what turns it on and off.
class ScreensDisabledButtonsTest : public ScreensAccessibilityTest {
protected:
    // With an update key, as a released build, so that the check can be on.
    ScreensDisabledButtonsTest() : ScreensAccessibilityTest(test::UpdateKey::own) {}
};

TEST_F(ScreensDisabledButtonsTest, AreDisabledInTheTreeOnlyWhileTheyLookIt) {
    QQuickWindow* window = analysedAndShown();
    ASSERT_NE(window, nullptr);
    auto* settings = window->findChild<QQuickWindow*>(QStringLiteral("settingsWindow"));
    ASSERT_NE(settings, nullptr);

    // The first file's box of the large files, ticked or not by a click.
    const auto tickFirstFile = [&](bool ticked) {
        QQuickItem* box = test::findItem(window->contentItem(), QStringLiteral("fileCheckBox"));
        ASSERT_NE(box, nullptr);
        if (box->property("checked").toBool() != ticked) clickOn(box);
        ASSERT_EQ(box->property("checked").toBool(), ticked);
    };
    struct Case {
        const char* button;      // its objectName
        const char* offName;     // its name while it looks disabled
        std::function<QQuickItem*()> show;
        std::function<void(bool)> turnOn;
    };
    const Case cases[] = {
        {"reviewButton", "Revisar seleção (0 MB)",
         [&] {
             EXPECT_TRUE(showSettled(SorvikChannel::largeAndOld));
             return test::findItem(window->contentItem(), QStringLiteral("reviewButton"));
         },
         tickFirstFile},
        {"checkButton", "Buscar Atualizações",
         [&]() -> QQuickItem* {
             QMetaObject::invokeMethod(window, "openSettings");
             EXPECT_TRUE(QTest::qWaitForWindowExposed(settings, tidvane::test::scaled(5000)));
             QQuickItem* tabs = test::findItem(settings->contentItem(), QStringLiteral("settingsTabs"));
             if (!tabs) return nullptr;
             tabs->setProperty("currentIndex", tabs->property("count").toInt() - 1);
             test::ScreenWindow::settle(100);
             return test::findItem(settings->contentItem(), QStringLiteral("checkButton"));
         },
         // A download under way holds the check.
         [&](bool on) { updater->setDownloading(!on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const QPointer<QQuickItem> button = c.show();
        ASSERT_FALSE(button.isNull());
        const test::AccessibilityOn accessibility;
        test::StateChanges changes;
        const auto told = [&] { return changes.told(button, [](const QAccessible::State& s) { return s.disabled; }); };
        c.turnOn(false);
        test::ScreenWindow::settle();
        ASSERT_FALSE(button->isEnabled()) << "it does not look disabled";
        EXPECT_EQ(test::accessibleName(button).toStdString(), c.offName);
        EXPECT_TRUE(test::accessibleState(button).disabled);
        EXPECT_FALSE(test::accessibleState(button).focusable);

        c.turnOn(true);
        test::ScreenWindow::settle();
        ASSERT_TRUE(button->isEnabled()) << "it did not turn on";
        EXPECT_FALSE(test::accessibleState(button).disabled);
        EXPECT_TRUE(test::accessibleState(button).focusable);
        c.turnOn(false);
        test::ScreenWindow::settle();
        EXPECT_TRUE(test::accessibleState(button).disabled);
        EXPECT_GE(told(), 2) << "the reader is not told when it turns on and off";
    }
}

// Each header that opens and closes a group is expandable in the tree, its
// expanded state is the group's, and a screen reader's Press opens and
// closes the group as a click does: per section, the header and what shows
// its group open.
TEST_F(ScreensAccessibilityTest, GroupHeadersAreExpandedExactlyWhileTheirGroupIsOpen) {
    // The nearest item named `name` around `item`: in its parent, else in
    // the parent's parent, and so on up.
    const auto nearest = [](QQuickItem* item, const char* name) -> QQuickItem* {
        for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
            if (QQuickItem* found = test::findItem(up, QString::fromLatin1(name))) return found;
        return nullptr;
    };
    const auto shownNear = [&](const char* name) {
        return [&nearest, name](QQuickItem* header) {
            QQuickItem* content = nearest(header, name);
            return content && content->property("visible").toBool();
        };
    };
    struct Case {
        std::optional<SorvikChannel> channel;  // none: the recommended cleanup's review
        const char* header;                    // its objectName
        std::function<bool(QQuickItem*)> open;
        std::function<void()> prepare = [] {};
    };
    const Case cases[] = {
        // Its rows are entries of the list under its own.
        {SorvikChannel::devAndAI, "groupHeader",
         [&](QQuickItem* header) {
             QQuickItem* list = nearest(header, "devList");
             auto* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
             if (!content) return false;
             const QList<QQuickItem*> entries = content->childItems();
             return std::any_of(entries.begin(), entries.end(), [&](QQuickItem* entry) {
                 return entry->property("isListEntry").toBool() && !entry->property("isHeader").toBool() &&
                        entry->isVisible() && entry->property("groupKey") == header->property("key");
             });
         }},
        {SorvikChannel::developerStorage, "disclosureLabel", shownNear("disclosureContent")},
        // A cleanup done, whose result per item opens and closes.
        {SorvikChannel::history, "disclosureLabel", shownNear("disclosureContent"),
         [&] {
             demo.scanner().setCleanupActivities({CleanupActivity{
                 .title = "Lixo do Sistema",
                 .destination = "Destino: Lixeira",
                 .rows = {{.id = demo.home() + "/.cache/pip", .title = "Cache do pip", .success = true}}}});
         }},
        {SorvikChannel::duplicates, "disclosureLabel", shownNear("disclosureContent")},
        {std::nullopt, "findingDetailsButton", shownNear("findingDetails")},
    };
    QQuickWindow* window = analysedAndShown(true);
    ASSERT_NE(window, nullptr);

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel ? title(*c.channel) : "revisão") + " " + c.header);
        c.prepare();
        if (c.channel) {
            ASSERT_TRUE(showSettled(*c.channel));
        } else {
            ASSERT_NE(openRecommendedReview(window), nullptr);
            test::ScreenWindow::settle(300);
        }
        const test::AccessibilityOn accessibility;
        const QPointer<QQuickItem> header = firstSeen(window->contentItem(), QLatin1String(c.header), window);
        ASSERT_FALSE(header.isNull()) << "no header in sight";
        const auto expanded = [&] { return test::accessibleState(header).expanded; };
        EXPECT_TRUE(test::accessibleState(header).expandable);
        EXPECT_FALSE(test::accessibleState(header).checkable) << "an open group is no pressed toggle";
        const bool before = c.open(header);
        EXPECT_EQ(expanded(), before);

        clickOn(header);
        ASSERT_FALSE(header.isNull());
        ASSERT_EQ(c.open(header), !before) << "the click did not open or close the group";
        EXPECT_EQ(expanded(), !before);

        ASSERT_TRUE(test::doAccessibleAction(header, QAccessibleActionInterface::pressAction()));
        test::ScreenWindow::settle();
        ASSERT_FALSE(header.isNull());
        EXPECT_EQ(c.open(header), before) << "Press did not undo the click";
        EXPECT_EQ(expanded(), before);
    }
}

// The accessible ancestors of `item`, nearest first, as "role|name".
QStringList accessibleAncestry(QQuickItem* item) {
    QStringList ancestry;
    QAccessibleInterface* face = test::accessibleOf(item);
    for (QAccessibleInterface* up = face ? face->parent() : nullptr; up && up->isValid(); up = up->parent())
        ancestry << QStringLiteral("%1|%2").arg(static_cast<int>(up->role())).arg(up->text(QAccessible::Name));
    return ancestry;
}

// Whether `item` lies inside `ancestor`.
bool inside(const QQuickItem* item, const QQuickItem* ancestor) {
    for (const QQuickItem* up = item; up; up = up->parentItem())
        if (up == ancestor) return true;
    return false;
}

// Emptying the Trash by the keys a reader user presses: Return on the hold
// button opens its confirmation, whose button empties; the outcome is spoken
// as it shows, and the focus, whose button went with the Trash's items,
// rests on a control of the screen, not on nothing.
TEST_F(ScreensAccessibilityTest, AnOutcomeIsSpokenAndTheFocusRestsOnWhatIsShown) {
    QQuickWindow* window = analysedAndShown();
    ASSERT_TRUE(window);
    ASSERT_TRUE(showSettled(SorvikChannel::trash));
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    QQuickItem* hold = test::findItem(window->contentItem(), QStringLiteral("emptyTrashButton"));
    ASSERT_TRUE(hold && hold->isVisible()) << "the demo home's Trash shows no hold button";
    const test::AccessibilityOn accessibility;
    test::StateChanges reader;
    hold->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Return);
    const auto confirm = [&] {
        QQuickItem* button = test::findItem(window->contentItem(), QStringLiteral("alertConfirmButton"));
        return button && button->isVisible() ? button : nullptr;
    };
    ASSERT_TRUE(tidvane::test::waitFor([&] { return confirm() != nullptr; }, 5000))
        << "Return opened no confirmation";
    ASSERT_TRUE(test::doAccessibleAction(confirm(), QAccessibleActionInterface::pressAction()));

    const auto message = [&] { return demo.scanner().lastStatusMessage().value_or(std::string()); };
    ASSERT_TRUE(tidvane::test::waitFor([&] { return message().starts_with("Lixeira esvaziada: "); }, 20000))
        << message();
    EXPECT_TRUE(tidvane::test::waitFor(
        [&] { return reader.shown(QAccessible::Notification, QString::fromStdString(message())) > 0; }, 2000))
        << "\"" << message() << "\" was never shown to the reader";

    QQuickItem* channel = test::findItem(window->contentItem(), QStringLiteral("channelScreen"));
    ASSERT_TRUE(channel);
    const auto resting = [&] {
        QQuickItem* focused = window->activeFocusItem();
        return focused && focused->isVisible() && focused->isEnabled() && focused->activeFocusOnTab() &&
               inside(focused, channel);
    };
    // The Trash is listed again after the emptying: the focus rests once that work ended.
    ASSERT_TRUE(tidvane::test::waitFor([&] { return scannerIdle(); }, 20000));
    EXPECT_TRUE(tidvane::test::waitFor(resting, 5000))
        << "the focus rests on "
        << (window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className() : "nothing");
    EXPECT_FALSE(hold->isVisible() && hold->isEnabled()) << "the Trash still offers to empty it";
}

// Each menu opened from the keyboard is named in the tree as it is shown, so
// a screen reader says which menu opened: per case, how it opens and the
// name of the menu holding the focused entry.
TEST_F(ScreensAccessibilityTest, EachMenuOpensWithItsName) {
    QQuickWindow* window = load();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tidvane::test::scaled(5000)));
    const test::AccessibilityOn accessibility;
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const auto keys = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        return [&window, key, modifiers] { QTest::keyClick(window, key, modifiers); };
    };
    const Case cases[] = {
        {"Tidvane", keys(Qt::Key_F10, Qt::NoModifier)},
        {"Navegar", keys(Qt::Key_N, Qt::AltModifier)},
        {"Tidvane", keys(Qt::Key_T, Qt::AltModifier)},
        {"Mais ferramentas",
         [&] {
             QQuickItem* more = nullptr;
             test::walkAccessibleTree(window, [&](QAccessibleInterface* face) {
                 if (!more && face->text(QAccessible::Name) == QStringLiteral("Mais ferramentas"))
                     more = qobject_cast<QQuickItem*>(face->object());
             });
             ASSERT_NE(more, nullptr);
             more->forceActiveFocus(Qt::TabFocusReason);
             QTest::keyClick(window, Qt::Key_Space);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* row = focusSectionRow(window, SorvikChannel::home);
        ASSERT_NE(row, nullptr);
        c.open();
        // The first entry that can be chosen takes the keyboard as the menu opens.
        ASSERT_TRUE(test::waitFor(
            [&] {
                QQuickItem* focused = window->activeFocusItem();
                return focused && focused->inherits("QQuickMenuItem") && focused->isVisible() &&
                       focused->isEnabled();
            },
            2000))
            << "no entry of a menu took the keyboard";
        const QStringList ancestry = accessibleAncestry(window->activeFocusItem());
        const QString menu = QStringLiteral("%1|%2").arg(static_cast<int>(QAccessible::PopupMenu)).arg(c.name);
        EXPECT_TRUE(ancestry.contains(menu)) << "the entry's menu is not " << menu.toStdString() << ":\n  "
                                             << ancestry.join(QStringLiteral("\n  ")).toStdString();
        QTest::keyClick(window, Qt::Key_Escape);
        test::ScreenWindow::settle(300);
    }
}

// A section opened from the keyboard takes the keyboard into its screen,
// whose name a screen reader says as it comes in: by its Ctrl and digit, from
// the "Navegar" menu (not back in the sidebar once the menu closes) and from
// a button of the screen it leaves. Per case: where the keyboard is, what
// opens the section, and the section.
TEST_F(ScreensAccessibilityTest, ASectionOpenedByKeyIsToldAndHasTheKeyboard) {
    QQuickWindow* window = analysedAndActive();
    ASSERT_NE(window, nullptr);
    QQuickItem* screen = test::findItem(window->contentItem(), QStringLiteral("channelScreen"));
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* how;
        SorvikChannel from;
        std::function<void()> open;
        std::optional<SorvikChannel> opens;  // none: any other section
    };
    // The "Navegar" menu opened by its letter; its entry chosen with the keys.
    const auto fromMenu = [&](int downs) {
        return [&window, downs] {
            QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
            test::ScreenWindow::settle(200);
            // The first entry holds the keyboard; each Down lights the next.
            for (int i = 0; i < downs; ++i) QTest::keyClick(window, Qt::Key_Down);
            QTest::keyClick(window, Qt::Key_Return);
        };
    };
    const Case cases[] = {
        {"Ctrl+3 from the sidebar", SorvikChannel::home,
         [&] { QTest::keyClick(window, Qt::Key_3, Qt::ControlModifier); }, SorvikChannel::trash},
        {"Ctrl+1 from the sidebar", SorvikChannel::trash,
         [&] { QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier); }, SorvikChannel::home},
        {"Navegar, its fourth entry", SorvikChannel::home, fromMenu(3), SorvikChannel::history},
        {"Navegar, its second entry", SorvikChannel::trash, fromMenu(1), SorvikChannel::devAndAI},
        {"a tile of the overview", SorvikChannel::home,
         [&] {
             QQuickItem* tile = test::findItem(window->contentItem(), QStringLiteral("toolShortcut"));
             ASSERT_NE(tile, nullptr);
             tile->forceActiveFocus(Qt::TabFocusReason);
             QTest::keyClick(window, Qt::Key_Space);
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_TRUE(showSettled(c.from));
        const test::AccessibilityOn accessibility;
        ASSERT_NE(focusSectionRow(window, c.from), nullptr);
        c.open();
        test::ScreenWindow::settle(400);
        if (c.opens) {
            ASSERT_EQ(navigation.channel(), *c.opens);
        } else {
            ASSERT_NE(navigation.channel(), c.from);
        }
        QQuickItem* focused = window->activeFocusItem();
        ASSERT_NE(focused, nullptr) << "the keyboard rests nowhere";
        EXPECT_TRUE(inside(focused, screen)) << "the keyboard is on " << describe(focused).toStdString();
        QStringList ancestry = accessibleAncestry(focused);
        if (focused == screen) ancestry.prepend(QStringLiteral("%1|%2")
                                                    .arg(static_cast<int>(test::accessibleOf(screen)->role()))
                                                    .arg(test::accessibleName(screen)));
        const QString pane = QStringLiteral("%1|%2").arg(static_cast<int>(QAccessible::Pane))
                                 .arg(QString::fromUtf8(std::string(title(navigation.channel()))));
        EXPECT_TRUE(ancestry.contains(pane)) << describe(focused).toStdString() << " not inside " << pane.toStdString() << ":\n  "
                                             << ancestry.join(QStringLiteral("\n  ")).toStdString();
    }
}

// The figures the eye reads beside a control are read with it, as its
// description, where a screen reader says them as the control takes the
// keyboard: per section, the control (role and name) and its description.
// Histórico's cards and each item's result are Tab stops of their own.
TEST_F(ScreensAccessibilityTest, FiguresAreReadWithTheirControls) {
    struct Expected {
        QAccessible::Role role;
        const char* name;         // a pattern the whole name matches
        const char* description;  // a pattern the whole description matches
    };
    struct Case {
        SorvikChannel channel;
        std::vector<Expected> nodes;
        std::function<void()> prepare = [] {};
    };
    const char* size = "\\d+(,\\d+)? (bytes|KB|MB|GB)";
    const auto sized = [&](const char* before, const char* after = "") {
        return QStringLiteral("%1%2%3").arg(QString::fromUtf8(before), QString::fromUtf8(size), QString::fromUtf8(after));
    };
    const QString anySize = sized(".*", ".*");
    const Case cases[] = {
        {SorvikChannel::home,
         {// The sidebar's badge.
          {QAccessible::Button, "Dev, IA & Projetos", size},
          // The disk card's free space and state, with its button.
          {QAccessible::Button, "Analisar.*", ".+ livres, .+"},
          // What the recommended cleanup frees.
          {QAccessible::Button, "Limpar agora", size},
          // The rows of "Quer liberar mais?".
          {QAccessible::Button, "Esvaziar…", nullptr},
          {QAccessible::Button, "Escolher", nullptr}}},
        {SorvikChannel::trash, {{QAccessible::Button, "Ver .+ na Lixeira", nullptr}}},
        {SorvikChannel::diskMap, {{QAccessible::Button, "Abrir .+ no Mapa do Disco", ".+ · .+ · \\d+ %"}}},
        // A copy's box: its group's size and what is selected of it.
        {SorvikChannel::duplicates,
         {{QAccessible::CheckBox, "Selecionar .+", "\\d+ cópias idênticas · .+ cada · Selecionado: .+"}}},
        {SorvikChannel::history,
         {{QAccessible::Button, "Ver resultado por item", "Lixo do Sistema, .+, Destino: Lixeira.*"},
          {QAccessible::ListItem, "Cache do pip(: .*)?", ".*"}},
         [&] {
             demo.scanner().setCleanupActivities({CleanupActivity{
                 .title = "Lixo do Sistema",
                 .destination = "Destino: Lixeira",
                 .rows = {{.id = demo.home() + "/.cache/pip", .title = "Cache do pip", .success = true}}}});
         }},
    };
    QQuickWindow* window = analysedAndShown(true);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(title(c.channel)));
        c.prepare();
        ASSERT_TRUE(showSettled(c.channel));
        const test::AccessibilityOn accessibility;
        // The results of a card show once its disclosure is opened.
        if (c.channel == SorvikChannel::history) {
            QQuickItem* header = firstSeen(window->contentItem(), QLatin1String("disclosureLabel"), window);
            ASSERT_NE(header, nullptr);
            ASSERT_TRUE(test::doAccessibleAction(header, QAccessibleActionInterface::pressAction()));
            test::ScreenWindow::settle(200);
        }
        QStringList tree;
        test::walkAccessibleTree(window, [&](QAccessibleInterface* face) {
            auto* item = qobject_cast<QQuickItem*>(face->object());
            if (item && !item->isVisible()) return;
            tree << QStringLiteral("%1|%2|%3|%4")
                        .arg(static_cast<int>(face->role()))
                        .arg(face->text(QAccessible::Name), face->text(QAccessible::Description),
                             face->state().focusable ? QStringLiteral("f") : QString());
        });
        for (const Expected& node : c.nodes) {
            const QString description = node.description ? QString::fromUtf8(node.description) : anySize;
            const QRegularExpression pattern(QStringLiteral("^%1\\|%2\\|%3\\|f$")
                                                 .arg(QString::number(static_cast<int>(node.role)),
                                                      QString::fromUtf8(node.name), description));
            EXPECT_FALSE(tree.filter(pattern).isEmpty())
                << "no focusable node " << pattern.pattern().toStdString() << " in\n  "
                << tree.join(QStringLiteral("\n  ")).toStdString();
        }
    }
}

// The name and description changes an assistive technology is told of while
// it lives (what a screen reader speaks of the focused control). One at a time.
class TextChanges {
public:
    TextChanges() = default;
    TextChanges(const TextChanges&) = delete;
    TextChanges& operator=(const TextChanges&) = delete;

    // The texts `object` was told to have, in order, of the kind `which`.
    QStringList told(const QObject* object, QAccessible::Text which) const {
        QStringList texts;
        for (const auto& [source, kind, text] : events_)
            if (source == object && kind == which) texts << text;
        return texts;
    }

private:
    void record(QAccessibleEvent* event) {
        const auto kind = event->type() == QAccessible::NameChanged          ? std::optional(QAccessible::Name)
                          : event->type() == QAccessible::DescriptionChanged ? std::optional(QAccessible::Description)
                                                                             : std::nullopt;
        QAccessibleInterface* face = event->accessibleInterface();
        if (kind && face) events_.emplace_back(event->object(), *kind, face->text(*kind));
    }

    std::vector<std::tuple<QPointer<QObject>, QAccessible::Text, QString>> events_;
    test::ReaderStandIn reader_{[this](QAccessibleEvent* event) { record(event); }};
};

// A change the user makes from the keyboard is told on the control that
// keeps the keyboard, as a name or a description change a screen reader
// speaks: per case, the control, what the user does, and the text told.
TEST_F(ScreensAccessibilityTest, ChangesAreToldOnTheFocusedControl) {
    struct Case {
        SorvikChannel channel;
        const char* control;  // its objectName
        const char* before;   // a pattern its name matches first
        std::function<void(QQuickWindow*)> act;
        QAccessible::Text which;
        const char* told;  // a pattern the text told matches
        std::function<void()> prepare = [] {};
    };
    const Case cases[] = {
        // "Pausar" becomes "Ativar" on the button that was pressed.
        {SorvikChannel::startupItems, "toggleButton", "Pausar .+",
         [](QQuickWindow* window) { QTest::keyClick(window, Qt::Key_Space); }, QAccessible::Name, "Ativar .+"},
        // (Before the search below, which leaves no group.) A group of Dev opened or closed from the keyboard says what its
        // header now does, as its rows come and go below it.
        {SorvikChannel::devAndAI, "groupHeader", ".+",
         [](QQuickWindow* window) { QTest::keyClick(window, Qt::Key_Space); }, QAccessible::Description,
         "(Expandir|Recolher) o grupo"},
        // A search that finds nothing says so on the field.
        {SorvikChannel::devAndAI, "searchField", "Buscar projetos e pastas",
         [](QQuickWindow* window) {
             for (const char key : std::string("projeto-38")) QTest::keyClick(window, key);
         }, QAccessible::Description,
         "Nenhum resultado para 'projeto-38'"},
        // A card of Histórico opened says what the open card adds.
        {SorvikChannel::history, "disclosureLabel", "Ver resultado por item",
         [](QQuickWindow* window) { QTest::keyClick(window, Qt::Key_Space); }, QAccessible::Description,
         "Lixo do Sistema, .+, Espaço físico livre observado: .+",
         [&] {
             demo.scanner().setCleanupActivities({CleanupActivity{
                 .title = "Lixo do Sistema",
                 .destination = "Destino: Lixeira",
                 .rows = {{.id = demo.home() + "/.cache/pip", .title = "Cache do pip", .success = true}}}});
         }},
        // The other searches tell what was typed.
        {SorvikChannel::uninstaller, "searchField", "Buscar apps",
         [](QQuickWindow* window) {
             for (const char key : std::string("zz")) QTest::keyClick(window, key);
         },
         QAccessible::Description, "zz"},
        {SorvikChannel::developerStorage, "searchField", "Buscar itens do armazenamento",
         [](QQuickWindow* window) {
             for (const char key : std::string("zz")) QTest::keyClick(window, key);
         },
         QAccessible::Description, "zz"},
        // Ticking a copy tells its group's new selected size on its box.
        {SorvikChannel::duplicates, "copyCheckBox", "Selecionar .+",
         [](QQuickWindow* window) { QTest::keyClick(window, Qt::Key_Space); }, QAccessible::Description,
         ".+ · Selecionado: .+"},
    };
    QQuickWindow* window = analysedAndActive(true);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        c.prepare();
        ASSERT_TRUE(showSettled(c.channel));
        const test::AccessibilityOn accessibility;
        QPointer<QQuickItem> control;
        test::walkAccessibleTree(window, [&](QAccessibleInterface* face) {
            auto* item = qobject_cast<QQuickItem*>(face->object());
            if (!control && item && item->isVisible() && item->objectName() == QLatin1String(c.control) &&
                QRegularExpression(QStringLiteral("^%1$").arg(QString::fromUtf8(c.before)))
                    .match(face->text(QAccessible::Name))
                    .hasMatch())
                control = item;
        });
        ASSERT_FALSE(control.isNull()) << "no such control on show";
        control->forceActiveFocus(Qt::TabFocusReason);
        TextChanges changes;
        c.act(window);
        const QRegularExpression told(QStringLiteral("^%1$").arg(QString::fromUtf8(c.told)));
        EXPECT_TRUE(test::waitFor([&] { return !changes.told(control, c.which).filter(told).isEmpty(); }, 20000))
            << "told: " << changes.told(control, c.which).join(QStringLiteral(" | ")).toStdString();
        ASSERT_FALSE(control.isNull()) << "the control went away";
        EXPECT_TRUE(control->hasActiveFocus()) << "the keyboard left the control";
        EXPECT_TRUE(told.match(test::accessibleOf(control)->text(c.which)).hasMatch());
    }
}

// What Qt tells a screen reader while it lives (the events that get past
// reachesReaders, as the platform's bridge receives them), each with what it
// is about, kept while that lives. One at a time.
class ToldToReaders {
public:
    struct Told {
        QAccessible::Event type;
        QPointer<QObject> object;
        QString what;  // its class and name, read as it is told
        bool leaving;  // about an object of the screen being left
    };

    // `leaving`: the objects of the screen about to be left.
    explicit ToldToReaders(const QList<QObject*>& leaving) {
        for (QObject* object : leaving) leaving_.insert(object, object);
    }
    ToldToReaders(const ToldToReaders&) = delete;
    ToldToReaders& operator=(const ToldToReaders&) = delete;

    const std::vector<Told>& told() const { return told_; }

private:
    void record(QAccessibleEvent* event) {
        if (!reachesReaders(event)) return;
        QObject* object = event->object();
        // The same object, not a new one made where a deleted one was.
        const auto found = leaving_.constFind(object);
        const bool leaving = found != leaving_.cend() && found->data() == object;
        told_.push_back({event->type(), object,
                         object ? QStringLiteral("%1 '%2'").arg(QString::fromLatin1(object->metaObject()->className()),
                                                                object->objectName())
                                : QStringLiteral("(no object)"),
                         leaving});
    }

    QHash<QObject*, QPointer<QObject>> leaving_;
    std::vector<Told> told_;
    test::ReaderStandIn reader_{[this](QAccessibleEvent* event) { record(event); }};
};

// Every object of a screen: its items, what they hold (menus, popups and
// their items) and the items its views made.
QList<QObject*> objectsOf(QObject* object) {
    QList<QObject*> all{object};
    for (QObject* child : object->children()) all << objectsOf(child);
    if (auto* item = qobject_cast<QQuickItem*>(object)) {
        for (QQuickItem* child : item->childItems())
            if (child->parent() != object) all << objectsOf(child);
    }
    return all;
}

// A section switched tells a screen reader nothing about the screen it
// leaves, whose items are hidden and deleted with it, nor about anything
// deleted as it goes: a reader asking of such an object finds it gone. It
// is told its coming and going in the tree (created, destroyed) and all
// of the new section. Per case: the section left, the one opened, and
// whether the keyboard is in the screen left (it follows to the new one).
TEST_F(ScreensAccessibilityTest, ASectionSwitchedTellsNothingOfWhatGoesAway) {
    QQuickWindow* window = analysedAndActive();
    ASSERT_NE(window, nullptr);
    QQuickItem* channelScreen = test::findItem(window->contentItem(), QStringLiteral("channelScreen"));
    ASSERT_NE(channelScreen, nullptr);
    const std::tuple<SorvikChannel, SorvikChannel, bool> cases[] = {
        {SorvikChannel::home, SorvikChannel::devAndAI, false},
        {SorvikChannel::home, SorvikChannel::devAndAI, true},
        {SorvikChannel::devAndAI, SorvikChannel::home, true},
        {SorvikChannel::trash, SorvikChannel::history, false},
    };
    for (const auto& [from, to, keyboardIn] : cases) {
        SCOPED_TRACE(std::string(title(from)) + " to " + std::string(title(to)) +
                     (keyboardIn ? ", the keyboard in the screen" : ""));
        ASSERT_TRUE(showSettled(from));
        const test::AccessibilityOn accessibility;
        const QPointer<QQuickItem> left = channelScreen->property("screen").value<QQuickItem*>();
        ASSERT_FALSE(left.isNull());
        if (keyboardIn) {
            QMetaObject::invokeMethod(channelScreen, "focusScreen");
            ASSERT_TRUE(inside(window->activeFocusItem(), left)) << "the keyboard is not in the screen";
        }
        ToldToReaders readers(objectsOf(left));
        navigation.setChannel(to);
        test::ScreenWindow::settle(300);
        // The screen left is deleted once its section is switched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::ScreenWindow::settle(100);
        ASSERT_TRUE(left.isNull()) << "the screen left is still there";
        QStringList ofTheLeft;
        QStringList ofTheGone;
        int ofTheNew = 0;
        for (const auto& told : readers.told()) {
            // Its coming and going in the tree is for the reader to hear.
            if (told.type == QAccessible::ObjectCreated || told.type == QAccessible::ObjectDestroyed) continue;
            const QString line = QStringLiteral("event 0x%1 about %2").arg(static_cast<int>(told.type), 0, 16).arg(told.what);
            if (told.leaving) ofTheLeft << line;
            else if (told.object.isNull()) ofTheGone << line;
            else ++ofTheNew;
        }
        EXPECT_TRUE(ofTheLeft.isEmpty()) << ofTheLeft.size() << " about the screen left:\n  "
                                         << ofTheLeft.mid(0, 20).join(QStringLiteral("\n  ")).toStdString();
        EXPECT_TRUE(ofTheGone.isEmpty()) << ofTheGone.size() << " about objects deleted since:\n  "
                                         << ofTheGone.mid(0, 20).join(QStringLiteral("\n  ")).toStdString();
        // The new section is told as it comes.
        EXPECT_GT(ofTheNew, 0);
    }
}

}  // namespace
}  // namespace tidvane::ui
