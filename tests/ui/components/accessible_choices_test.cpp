/*
 * Loads the shared choice controls from QML into real windows and checks that the accessible tree
 * agrees with the model behind them, and that accessible actions work as mouse clicks do.
 * ChoicesWindow holds one scene and offers lookups by object name or button text, plus a snapshot
 * string that lets two windows be compared. A test that uses it asserts first that the model is
 * set, because the lookups need a loaded scene, and then keeps an AccessibilityOn alive while it
 * queries the tree. The test of disabled controls builds a smaller scene of its own.
 */
#include <QAccessibleActionInterface>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "support/wait_for.h"
#include "ui/support/accessible.h"

namespace tidvane::ui {
namespace {

// The shared choices of the screens, each bound to a stand-in view model the
// way the screens bind them: a check box, a group's box (chosen in part), a
// switch, a segmented choice, a disclosure group and the settings' tabs.
const char* const kChoices = R"(
    import QtQuick
    import QtQuick.Controls.Basic
    import Tidvane
    Item {
        width: 700
        height: 500
        QtObject {
            id: model
            objectName: "model"
            property bool ticked: false
            property int groupState: Qt.PartiallyChecked
            property bool on: false
            property string order: "name"
        }
        Column {
            spacing: 8
            HiddenLabelCheckBox {
                text: "Selecionar pip"
                checked: model.ticked
                onToggled: model.ticked = checked
            }
            GroupCheckBox {
                text: "Selecionar Seguros"
                checkState: model.groupState
                onGroupToggled: chosen => model.groupState = chosen ? Qt.Checked : Qt.Unchecked
            }
            ToggleSwitch {
                text: "Mais antigos primeiro"
                checked: model.on
                onToggled: {
                    model.on = checked
                    checked = Qt.binding(() => model.on)
                }
            }
            SegmentedPicker {
                label: "Ordenar"
                options: [{ text: "Nome", value: "name" }, { text: "Tamanho", value: "size" }]
                currentValue: model.order
                onSelected: value => model.order = value
            }
            DisclosureGroup {
                objectName: "disclosure"
                width: 300
                text: "Detalhes"
                PlainText { text: "dentro" }
            }
            PopUpPicker {
                objectName: "picker"
                label: "Idade"
                options: [{ text: "Tanto faz", value: 0 }, { text: "Mais de 1 ano", value: 1 }]
                currentValue: 0
            }
            TabBar {
                objectName: "tabs"
                width: 400
                SettingsTabButton { text: "Limpeza"; symbol: "sparkles" }
                SettingsTabButton { text: "Histórico"; symbol: "chart.bar.fill" }
            }
        }
    })";

// One live copy of the kChoices scene with its own engine and window, so that two of them can be
// driven differently and compared without sharing a model. Call the lookups and snapshot() only
// once model is known to be set: they dereference the root or the model without checking.
class ChoicesWindow {
public:
    // Failure is reported through the members, not thrown: a scene that does not load leaves model
    // null and the reason in error. A window that is not exposed in time also leaves model null,
    // but error is then empty because the QML itself was fine.
    ChoicesWindow() {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine_);
        component.setData(kChoices, QUrl(QStringLiteral("qrc:/test/AccessibleChoices.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component.create()));
        error = component.errorString();
        if (!root_) return;
        // This sets the visual parent only. The QObject parent stays unset, so root_ remains the
        // one owner of the scene.
        root_->setParentItem(window.contentItem());
        window.resize(700, 500);
        window.show();
        if (QTest::qWaitForWindowExposed(&window, tidvane::test::scaled(5000)))
            model = root_->findChild<QObject*>(QStringLiteral("model"));
    }

    // Searches the QObject tree by objectName, which also reaches plain objects such as the model
    // and objects named inside a component's own QML; control() walks the visual tree instead.
    QObject* object(const QString& objectName) const { return root_->findChild<QObject*>(objectName); }

    // The shown control titled `text`.
    QQuickItem* control(const QString& text) const { return find(root_.get(), text); }

    // What a listener could learn: the model, the open group, the tab shown,
    // and each control's checked, mixed, selected and expanded states.
    QString snapshot() const {
        // The model's half of the string. A fresh window gives "ticked=0 group=1 on=0 order=name
        // open=0 tab=0", where group=1 is the number of Qt.PartiallyChecked.
        QString out = QStringLiteral("ticked=%1 group=%2 on=%3 order=%4 open=%5 tab=%6")
                          .arg(model->property("ticked").toBool())
                          .arg(model->property("groupState").toInt())
                          .arg(model->property("on").toBool())
                          .arg(model->property("order").toString())
                          .arg(object(QStringLiteral("disclosure"))->property("expanded").toBool())
                          .arg(object(QStringLiteral("tabs"))->property("currentIndex").toInt());
        // The tree's half: every button whose state may change is listed, including those a case
        // does not touch, so a side effect on a neighbour shows up in the comparison too. The
        // drop-down is left to a test of its own.
        for (const char* text : {"Selecionar pip", "Selecionar Seguros", "Mais antigos primeiro", "Nome", "Tamanho",
                                 "Detalhes", "Limpeza", "Histórico"}) {
            const QAccessible::State state = test::accessibleState(control(QString::fromUtf8(text)));
            // A flag adds its letter only when it is set, so the box chosen in part adds an "m"
            // after "Selecionar Seguros:" and loses it once it is wholly chosen or cleared.
            out += QStringLiteral(" | %1:%2%3%4%5")
                       .arg(QString::fromUtf8(text))
                       .arg(state.checked ? QStringLiteral("c") : QString())
                       .arg(state.checkStateMixed ? QStringLiteral("m") : QString())
                       .arg(state.selected ? QStringLiteral("s") : QString())
                       .arg(state.expanded ? QStringLiteral("e") : QString());
        }
        return out;
    }

    QQuickWindow window;
    // Owned by the scene and null until the window has been exposed; tests use it as the sign that
    // the setup worked.
    QObject* model = nullptr;
    QString error;

private:
    // Depth-first search of the visual tree that tests an item before its children and returns the
    // first match, or null when there is none. The item passed in must not be null.
    static QQuickItem* find(QQuickItem* item, const QString& text) {
        // The class is matched by name because Qt keeps the C++ type of its Quick buttons private.
        // The check passes over plain text items that show the same words, and isVisible() is
        // already false for an item under a hidden parent.
        if (item->isVisible() && item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, text)) return found;
        return nullptr;
    }

    // Members are destroyed in reverse order: root_ goes first, while the engine that made its
    // objects and the window that shows it still exist. Keep root_ below engine_, and both below
    // window.
    QQmlEngine engine_;
    std::unique_ptr<QQuickItem> root_;
};

// For each choice, a screen reader's action changes the view model exactly
// as a click does, and the tree then tells what the model holds: a window
// clicked and a window acted on through the accessible interface end alike,
// and unlike the window left alone.
TEST(AccessibleChoices, AnActionChangesTheModelAsAClickDoes) {
    // One control, found by its text, and the accessible action that must match a click on it.
    struct Case {
        const char* control;
        QString action;
    };
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();
    // Each control starts in a state that the action must change. That is why "Tamanho" and
    // "Histórico" are here and not "Nome" and "Limpeza": those two are already current, so a click
    // on them would leave the snapshot as it was.
    const Case cases[] = {
        {"Selecionar pip", toggle},        {"Selecionar pip", press},        {"Selecionar Seguros", toggle},
        {"Selecionar Seguros", press},     {"Mais antigos primeiro", toggle}, {"Mais antigos primeiro", press},
        {"Tamanho", press},                {"Tamanho", toggle},              {"Detalhes", press},
        {"Histórico", press},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.control);
        SCOPED_TRACE(testing::Message() << c.control << " " << c.action.toStdString());
        // Both windows are new for each case, so they start alike and nothing carries over from
        // the case before.
        ChoicesWindow clicked;
        ChoicesWindow acted;
        ASSERT_TRUE(clicked.model && acted.model) << clicked.error.toStdString();
        const test::AccessibilityOn accessibility;
        // Taken from the window that is not clicked, yet it serves as the starting point for both
        // since they load the same scene.
        const QString before = acted.snapshot();

        QQuickItem* target = clicked.control(text);
        ASSERT_TRUE(target);
        // The click goes to the centre of the control, turned from the item's own coordinates into
        // those of the scene, which are the window's.
        QTest::mouseClick(&clicked.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        ASSERT_TRUE(test::doAccessibleAction(acted.control(text), c.action));
        // Lets posted events and queued updates in both windows run before their snapshots are
        // read.
        QTest::qWait(20);

        // Without this check, a click and an action that both did nothing would end alike and
        // pass. For "Tamanho" the text goes from order=name to order=size.
        EXPECT_NE(clicked.snapshot(), before) << "the click changed nothing";
        EXPECT_EQ(acted.snapshot(), clicked.snapshot());
    }
}

// The tree tells the state the model holds, set from the model's side too:
// a group chosen in part is mixed (not checked), the current segment and
// tab are selected.
TEST(AccessibleChoices, TheTreeTellsTheModelsState) {
    ChoicesWindow window;
    ASSERT_TRUE(window.model) << window.error.toStdString();
    const test::AccessibilityOn accessibility;
    QQuickItem* group = window.control(QStringLiteral("Selecionar Seguros"));
    ASSERT_TRUE(group);
    EXPECT_TRUE(test::accessibleState(group).checkStateMixed);
    EXPECT_FALSE(test::accessibleState(group).checked);
    // The write goes to the model and not to the control, so what is tested is the binding from
    // model to control to tree. Bindings run during the write, hence no wait before the next
    // check.
    window.model->setProperty("groupState", Qt::Checked);
    EXPECT_TRUE(test::accessibleState(group).checked);
    EXPECT_FALSE(test::accessibleState(group).checkStateMixed);
    window.model->setProperty("groupState", Qt::Unchecked);
    EXPECT_FALSE(test::accessibleState(group).checked || test::accessibleState(group).checkStateMixed);

    window.model->setProperty("ticked", true);
    EXPECT_TRUE(test::accessibleState(window.control(QStringLiteral("Selecionar pip"))).checked);
    window.model->setProperty("on", true);
    EXPECT_TRUE(test::accessibleState(window.control(QStringLiteral("Mais antigos primeiro"))).checked);
    window.model->setProperty("order", QStringLiteral("size"));
    EXPECT_TRUE(test::accessibleState(window.control(QStringLiteral("Tamanho"))).selected);
    EXPECT_FALSE(test::accessibleState(window.control(QStringLiteral("Nome"))).selected);
    // The model has no property for the tabs; the first one is selected because the bar starts at
    // index 0.
    EXPECT_TRUE(test::accessibleState(window.control(QStringLiteral("Limpeza"))).selected);
    EXPECT_FALSE(test::accessibleState(window.control(QStringLiteral("Histórico"))).selected);

    // The disclosure's header opens a group: expandable, never a toggle.
    QQuickItem* details = window.control(QStringLiteral("Detalhes"));
    ASSERT_TRUE(details);
    // Asks the tree again on every call, since a State is a plain value that would not follow
    // later changes.
    const auto disclosure = [&] { return test::accessibleState(details); };
    EXPECT_TRUE(disclosure().expandable);
    EXPECT_FALSE(disclosure().expanded);
    EXPECT_TRUE(disclosure().collapsed);
    EXPECT_FALSE(disclosure().checkable || disclosure().checked);
    // Has to exist before the group is opened, or there would be no record of the change to count.
    test::StateChanges changes;
    window.object(QStringLiteral("disclosure"))->setProperty("expanded", true);
    EXPECT_TRUE(disclosure().expandable);
    EXPECT_TRUE(disclosure().expanded);
    EXPECT_FALSE(disclosure().collapsed);
    // Expanded and collapsed are never both true in the group's state, as the checks above show.
    // In a state change event the flags mark what changed, not the new values, so opening the
    // group sets both at once, and exactly one such event is expected.
    EXPECT_EQ(changes.told(details, [](const QAccessible::State& s) { return s.expanded && s.collapsed; }), 1)
        << "the reader is not told that the group opened";
}

// A control made disabled is disabled in the tree, offers no focus and tells
// the reader when that changes, whether its own flag or a parent's turns it
// off; an item without accessible properties stays out of the tree, as Qt
// Quick leaves it.
TEST(AccessibleChoices, WhatIsDisabledIsDisabledInTheTree) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(R"qml(
        import QtQuick
        import Tidvane
        Column {
            width: 400
            height: 300
            IconButton { objectName: "own"; text: "Revisar seleção (0 MB)" }
            Item {
                objectName: "frame"
                width: 300
                height: 40
                IconButton { objectName: "inside"; text: "Buscar Atualizações" }
            }
            Rectangle { objectName: "plain"; width: 10; height: 10 }
        })qml",
                      QUrl(QStringLiteral("qrc:/test/DisabledControls.qml")));
    const std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QQuickWindow window;
    // The window is destroyed before root here. That works because this call sets no QObject
    // parent, so the unique_ptr still owns the scene.
    root->setParentItem(window.contentItem());
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, tidvane::test::scaled(5000)));
    const test::AccessibilityOn accessibility;
    auto* own = root->findChild<QQuickItem*>(QStringLiteral("own"));
    auto* frame = root->findChild<QQuickItem*>(QStringLiteral("frame"));
    auto* inside = root->findChild<QQuickItem*>(QStringLiteral("inside"));
    ASSERT_TRUE(own && frame && inside);
    const QString setFocus = QAccessibleActionInterface::setFocusAction();
    // Picks events in which the disabled flag changed, in either direction, so the same predicate
    // serves for turning the buttons off and on again.
    const auto disabled = [](const QAccessible::State& s) { return s.disabled; };

    // The starting state is checked first, so that the later checks prove a change and not a state
    // that was there from the beginning.
    for (QQuickItem* button : {own, inside}) {
        EXPECT_FALSE(test::accessibleState(button).disabled);
        EXPECT_TRUE(test::accessibleState(button).focusable);
    }
    test::StateChanges changes;
    // The two ways of being disabled: "own" loses its own flag, while "inside" keeps its flag and
    // is disabled through its parent "frame".
    own->setEnabled(false);
    frame->setEnabled(false);
    for (QQuickItem* button : {own, inside}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(test::accessibleState(button).disabled);
        EXPECT_FALSE(test::accessibleState(button).focusable);
        EXPECT_FALSE(test::accessibleOf(button)->actionInterface()->actionNames().contains(setFocus));
        // At least one event is enough, as the number of notifications is not part of what is
        // promised.
        EXPECT_GE(changes.told(button, disabled), 1) << "the reader is not told";
    }
    // Forgets the events of the disabling, which would otherwise satisfy the counts after the
    // buttons are enabled again.
    changes.clear();
    own->setEnabled(true);
    frame->setEnabled(true);
    for (QQuickItem* button : {own, inside}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_FALSE(test::accessibleState(button).disabled);
        EXPECT_TRUE(test::accessibleState(button).focusable);
        EXPECT_GE(changes.told(button, disabled), 1) << "the reader is not told";
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(root->findChild<QQuickItem*>(QStringLiteral("plain"))), nullptr);
}

// A choice where only one holds is a radio button in a named group, the
// chosen one checked, though Qt Quick 6.4 tells a checkable button as a check
// box; a drop-down is read with the option it shows.
TEST(AccessibleChoices, OneOfChoicesAreRadioButtonsAndDropDownsTellTheirValue) {
    ChoicesWindow window;
    ASSERT_TRUE(window.model) << window.error.toStdString();
    const test::AccessibilityOn accessibility;
    QQuickItem* name = window.control(QStringLiteral("Nome"));
    QQuickItem* size = window.control(QStringLiteral("Tamanho"));
    ASSERT_TRUE(name && size);
    EXPECT_EQ(test::accessibleOf(name)->role(), QAccessible::RadioButton);
    EXPECT_EQ(test::accessibleOf(size)->role(), QAccessible::RadioButton);
    // The model starts with order "name", so the first segment is the chosen one.
    EXPECT_TRUE(test::accessibleState(name).checked);
    EXPECT_FALSE(test::accessibleState(size).checked);
    // Climbs to the nearest ancestor with the Grouping role, however many levels lie between, and
    // ends with null at the top of the tree if there is none.
    QAccessibleInterface* group = test::accessibleOf(name)->parent();
    while (group && group->role() != QAccessible::Grouping) group = group->parent();
    ASSERT_TRUE(group) << "the segments lie in no group";
    EXPECT_EQ(group->text(QAccessible::Name).toStdString(), "Ordenar");

    // This name is not in kChoices: it belongs to an item inside PopUpPicker, the one that carries
    // the combo box role.
    auto* box = window.object(QStringLiteral("popUpPickerBox"));
    ASSERT_TRUE(box);
    QAccessibleInterface* picker = test::accessibleOf(qobject_cast<QQuickItem*>(box));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->role(), QAccessible::ComboBox);
    EXPECT_EQ(picker->text(QAccessible::Name).toStdString(), "Idade");
    // The label is the name and the shown option is the description. Value 0 reads "Tanto faz",
    // and after the change to 1 the same interface must read "Mais de 1 ano".
    EXPECT_EQ(picker->text(QAccessible::Description).toStdString(), "Tanto faz");
    window.object(QStringLiteral("picker"))->setProperty("currentValue", 1);
    EXPECT_EQ(picker->text(QAccessible::Description).toStdString(), "Mais de 1 ano");
}

// A screen reader moves the keyboard onto a control through its SetFocus
// action (AT-SPI's grabFocus) before the user presses Space: every choice
// offers it, a radio button too, and it takes the keyboard.
TEST(AccessibleChoices, AReaderMovesTheFocusOntoEachChoice) {
    ChoicesWindow window;
    ASSERT_TRUE(window.model) << window.error.toStdString();
    // An item gets active focus only while its window is active, so without this wait
    // hasActiveFocus() could fail for a control that did take the focus.
    window.window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.window, tidvane::test::scaled(5000)));
    const test::AccessibilityOn accessibility;
    for (const char* text :
         {"Selecionar pip", "Selecionar Seguros", "Mais antigos primeiro", "Nome", "Tamanho", "Histórico"}) {
        SCOPED_TRACE(text);
        QQuickItem* control = window.control(QString::fromUtf8(text));
        ASSERT_TRUE(control);
        EXPECT_TRUE(test::accessibleState(control).focusable);
        ASSERT_TRUE(test::doAccessibleAction(control, QAccessibleActionInterface::setFocusAction()))
            << "no SetFocus among " << test::accessibleOf(control)->actionInterface()->actionNames().join(", ").toStdString();
        EXPECT_TRUE(control->hasActiveFocus());
    }
}

}  // namespace
}  // namespace tidvane::ui
