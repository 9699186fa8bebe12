#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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
            TabBar {
                objectName: "tabs"
                width: 400
                SettingsTabButton { text: "Limpeza"; symbol: "sparkles" }
                SettingsTabButton { text: "Histórico"; symbol: "chart.bar.fill" }
            }
        }
    })";

class ChoicesWindow {
public:
    ChoicesWindow() {
        engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine_);
        component.setData(kChoices, QUrl(QStringLiteral("qrc:/test/AccessibleChoices.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component.create()));
        error = component.errorString();
        if (!root_) return;
        root_->setParentItem(window.contentItem());
        window.resize(700, 500);
        window.show();
        if (QTest::qWaitForWindowExposed(&window)) model = root_->findChild<QObject*>(QStringLiteral("model"));
    }

    // The shown control titled `text`.
    QQuickItem* control(const QString& text) const { return find(root_.get(), text); }

    // What a listener could learn: the model, the open group, the tab shown,
    // and each control's checked, mixed and selected states.
    QString snapshot() const {
        QString out = QStringLiteral("ticked=%1 group=%2 on=%3 order=%4 open=%5 tab=%6")
                          .arg(model->property("ticked").toBool())
                          .arg(model->property("groupState").toInt())
                          .arg(model->property("on").toBool())
                          .arg(model->property("order").toString())
                          .arg(root_->findChild<QObject*>(QStringLiteral("disclosure"))->property("expanded").toBool())
                          .arg(root_->findChild<QObject*>(QStringLiteral("tabs"))->property("currentIndex").toInt());
        for (const char* text : {"Selecionar pip", "Selecionar Seguros", "Mais antigos primeiro", "Nome", "Tamanho",
                                 "Detalhes", "Limpeza", "Histórico"}) {
            const QAccessible::State state = test::accessibleState(control(QString::fromUtf8(text)));
            out += QStringLiteral(" | %1:%2%3%4")
                       .arg(QString::fromUtf8(text))
                       .arg(state.checked ? QStringLiteral("c") : QString())
                       .arg(state.checkStateMixed ? QStringLiteral("m") : QString())
                       .arg(state.selected ? QStringLiteral("s") : QString());
        }
        return out;
    }

    QQuickWindow window;
    QObject* model = nullptr;
    QString error;

private:
    static QQuickItem* find(QQuickItem* item, const QString& text) {
        if (item->isVisible() && item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = find(child, text)) return found;
        return nullptr;
    }

    QQmlEngine engine_;
    std::unique_ptr<QQuickItem> root_;
};

// For each choice, a screen reader's action changes the view model exactly
// as a click does, and the tree then tells what the model holds: a window
// clicked and a window acted on through the accessible interface end alike,
// and unlike the window left alone.
TEST(AccessibleChoices, AnActionChangesTheModelAsAClickDoes) {
    struct Case {
        const char* control;
        QString action;
    };
    const QString toggle = QAccessibleActionInterface::toggleAction();
    const QString press = QAccessibleActionInterface::pressAction();
    const Case cases[] = {
        {"Selecionar pip", toggle},        {"Selecionar pip", press},        {"Selecionar Seguros", toggle},
        {"Selecionar Seguros", press},     {"Mais antigos primeiro", toggle}, {"Mais antigos primeiro", press},
        {"Tamanho", press},                {"Detalhes", press},              {"Histórico", press},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.control);
        SCOPED_TRACE(testing::Message() << c.control << " " << c.action.toStdString());
        ChoicesWindow clicked;
        ChoicesWindow acted;
        ASSERT_TRUE(clicked.model && acted.model) << clicked.error.toStdString();
        const test::AccessibilityOn accessibility;
        const QString before = acted.snapshot();

        QQuickItem* target = clicked.control(text);
        ASSERT_TRUE(target);
        QTest::mouseClick(&clicked.window, Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        ASSERT_TRUE(test::doAccessibleAction(acted.control(text), c.action));
        QTest::qWait(20);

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
    EXPECT_TRUE(test::accessibleState(window.control(QStringLiteral("Limpeza"))).selected);
    EXPECT_FALSE(test::accessibleState(window.control(QStringLiteral("Histórico"))).selected);
}

}  // namespace
}  // namespace tidvane::ui
