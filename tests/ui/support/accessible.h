#pragma once

// A screen as an assistive technology reads and drives it: the accessible
// interface of an item, its state, and its actions done the way a screen
// reader does them (Orca's Toggle and Press), not by a click.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QQuickItem>
#include <QString>
#include <QWindow>

#include <functional>

namespace tidvane::test {

// Turns Qt's accessibility on for the items made so far (offscreen, no
// screen reader turns it on) and off again at the end of the test. Items
// made later carry their own accessible properties.
class AccessibilityOn {
public:
    AccessibilityOn() {
        QAccessible::setActive(true);
        QCoreApplication::processEvents();
    }
    ~AccessibilityOn() { QAccessible::setActive(false); }
    AccessibilityOn(const AccessibilityOn&) = delete;
    AccessibilityOn& operator=(const AccessibilityOn&) = delete;
};

inline QAccessibleInterface* accessibleOf(QQuickItem* item) {
    return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// The item's accessible state; all clear when it has no interface.
inline QAccessible::State accessibleState(QQuickItem* item) {
    QAccessibleInterface* face = accessibleOf(item);
    return face ? face->state() : QAccessible::State();
}

inline QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* face = accessibleOf(item);
    return face ? face->text(QAccessible::Name) : QString();
}

// Does the accessible action `action` (QAccessibleActionInterface's
// toggleAction(), pressAction()...) on the item, then lets queued work run;
// false when the item offers no such action.
inline bool doAccessibleAction(QQuickItem* item, const QString& action) {
    QAccessibleInterface* face = accessibleOf(item);
    QAccessibleActionInterface* actions = face ? face->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action)) return false;
    actions->doAction(action);
    QCoreApplication::processEvents();
    return true;
}

// Visits every node of the window's accessible tree, depth first, as a
// screen reader walks it; stops going down at a depth that only a loop in
// the tree could reach.
inline void walkAccessibleTree(QWindow* window, const std::function<void(QAccessibleInterface*)>& visit) {
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* face, int depth) {
        if (!face || !face->isValid() || depth > 64) return;
        visit(face);
        for (int i = 0; i < face->childCount(); ++i) walk(face->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(window), 0);
}

}  // namespace tidvane::test
