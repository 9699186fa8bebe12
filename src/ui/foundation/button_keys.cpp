#include "ui/foundation/button_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>

#include <algorithm>
#include <vector>

namespace tidvane::ui {
namespace {

QPointer<ButtonKeys> g_installed;

bool isPressKey(const QKeyEvent& key) {
    // The keypad's Enter carries the keypad modifier; any other modifier
    // makes a shortcut of its own (Ctrl+Return, …).
    const Qt::KeyboardModifiers others = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && others == Qt::NoModifier;
}

// A button of Qt Quick's controls (push buttons, check boxes, segments, menu
// entries) that has the keyboard focus and can be pressed.
bool isFocusedButton(QObject* watched) {
    auto* item = qobject_cast<QQuickItem*>(watched);
    return item && item->inherits("QQuickAbstractButton") && item->hasActiveFocus() && item->isEnabled() &&
           item->isVisible();
}

}  // namespace

void ButtonKeys::install(QCoreApplication* app) {
    if (!app || g_installed) return;
    g_installed = new ButtonKeys(app);
    app->installEventFilter(g_installed);
}

bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (!isPressKey(key) || !isFocusedButton(watched)) return false;
    if (type == QEvent::ShortcutOverride) {
        // The focused button keeps the key: no window shortcut takes it.
        event->accept();
        return true;
    }
    // The button's own Space handling: pressed on the press, clicked (or
    // toggled) on the release, nothing for a release without a press.
    QKeyEvent space(type, Qt::Key_Space, key.modifiers() & ~Qt::KeypadModifier, QStringLiteral(" "),
                    key.isAutoRepeat(), static_cast<quint16>(key.count()));
    QCoreApplication::sendEvent(watched, &space);
    event->setAccepted(space.isAccepted());
    return true;
}

void TabOrder::keepOrder(QQuickItem* parent) {
    if (!parent) return;
    std::vector<std::pair<double, QQuickItem*>> ordered;
    for (QQuickItem* child : parent->childItems()) {
        bool numeric = false;
        const double order = child->property("tabOrder").toDouble(&numeric);
        if (numeric) ordered.emplace_back(order, child);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < ordered.size(); ++i) ordered[i].second->stackAfter(ordered[i - 1].second);
}

}  // namespace tidvane::ui
