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
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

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

// Stands in for the platform's bridge while it lives, listening as a screen
// reader does (Qt tells nothing to a platform nobody listens on, as
// offscreen): every event Qt tells goes to `listener`. Gives the bridge back
// at the end. One at a time, whoever holds it.
class ReaderStandIn {
public:
    explicit ReaderStandIn(std::function<void(QAccessibleEvent*)> listener) : listener_(std::move(listener)) {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&ReaderStandIn::tell);
        platform_ = QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (platform_) {
            wasListening_ = platform_->isActive();
            platform_->setActive(true);
        }
    }
    ~ReaderStandIn() {
        if (platform_) platform_->setActive(wasListening_);
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    ReaderStandIn(const ReaderStandIn&) = delete;
    ReaderStandIn& operator=(const ReaderStandIn&) = delete;

private:
    static ReaderStandIn*& current() {
        static ReaderStandIn* standIn = nullptr;
        return standIn;
    }
    static void tell(QAccessibleEvent* event) {
        if (current()) current()->listener_(event);
    }

    std::function<void(QAccessibleEvent*)> listener_;
    QAccessible::UpdateHandler previous_ = nullptr;
    QPlatformAccessibility* platform_ = nullptr;
    bool wasListening_ = false;
};

// The state changes an assistive technology is told of while it lives, and
// the objects it is told were shown. One at a time.
class StateChanges {
public:
    StateChanges() = default;
    StateChanges(const StateChanges&) = delete;
    StateChanges& operator=(const StateChanges&) = delete;

    // How many told of `object` a change that `which` picks out.
    int told(const QObject* object, const std::function<bool(const QAccessible::State&)>& which) const {
        int count = 0;
        for (const auto& [source, changed] : events_)
            if (source == object && which(changed)) ++count;
        return count;
    }
    // How many times an object with the role `role` and the name `name`
    // was shown (what a reader speaks of a notification or an alert).
    int shown(QAccessible::Role role, const QString& name) const {
        int count = 0;
        for (const auto& [face, text] : shows_)
            if (face == role && text == name) ++count;
        return count;
    }
    void clear() {
        events_.clear();
        shows_.clear();
    }

private:
    void record(QAccessibleEvent* event) {
        if (event->type() == QAccessible::ObjectShow) {
            // Read as it shows: what shows now may be gone when the test reads.
            if (QAccessibleInterface* face = event->accessibleInterface())
                shows_.emplace_back(face->role(), face->text(QAccessible::Name));
        }
        if (event->type() == QAccessible::StateChanged)
            events_.emplace_back(event->object(), static_cast<QAccessibleStateChangeEvent*>(event)->changedStates());
    }

    std::vector<std::pair<QPointer<QObject>, QAccessible::State>> events_;
    std::vector<std::pair<QAccessible::Role, QString>> shows_;
    ReaderStandIn reader_{[this](QAccessibleEvent* event) { record(event); }};
};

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
