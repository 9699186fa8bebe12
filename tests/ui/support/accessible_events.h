#pragma once

// Every change an assistive technology is told of while it lives, in the
// order told, with what the object said at that moment: it stands in for
// the platform's bridge, listening as a screen reader does (Qt tells nothing
// to a platform nobody listens on, as offscreen), and gives the bridge back
// at the end. One at a time, and not beside test::StateChanges.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <vector>

namespace tidvane::test {

struct ToldEvent {
    QPointer<QObject> object;
    QAccessible::Event type;
    QString name;         // the object's name as the event was told
    QString description;  // and its description
    QVariant value;       // the value a value change carried
};

class AccessibleEvents {
public:
    AccessibleEvents() {
        current() = this;
        previous_ = QAccessible::installUpdateHandler(&AccessibleEvents::record);
        platform_ = QGuiApplicationPrivate::platformIntegration()->accessibility();
        if (platform_) {
            wasListening_ = platform_->isActive();
            platform_->setActive(true);
        }
    }
    ~AccessibleEvents() {
        if (platform_) platform_->setActive(wasListening_);
        QAccessible::installUpdateHandler(previous_);
        current() = nullptr;
    }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    // The events of `type` told of `object`, in order.
    std::vector<ToldEvent> of(const QObject* object, QAccessible::Event type) const {
        std::vector<ToldEvent> found;
        for (const ToldEvent& told : events_)
            if (told.object == object && told.type == type) found.push_back(told);
        return found;
    }
    void clear() { events_.clear(); }

private:
    static AccessibleEvents*& current() {
        static AccessibleEvents* events = nullptr;
        return events;
    }
    static void record(QAccessibleEvent* event) {
        if (!current()) return;
        ToldEvent told{event->object(), event->type(), {}, {}, {}};
        // Read as it is told: a later change would hide what a reader heard.
        // Only changes of a living object are read; a hidden or destroyed
        // one may be on its way out.
        const bool change = event->type() == QAccessible::NameChanged ||
                            event->type() == QAccessible::DescriptionChanged ||
                            event->type() == QAccessible::ValueChanged || event->type() == QAccessible::StateChanged;
        if (QAccessibleInterface* face = change ? event->accessibleInterface() : nullptr) {
            told.name = face->text(QAccessible::Name);
            told.description = face->text(QAccessible::Description);
        }
        if (event->type() == QAccessible::ValueChanged)
            told.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        current()->events_.push_back(told);
    }

    QAccessible::UpdateHandler previous_ = nullptr;
    QPlatformAccessibility* platform_ = nullptr;
    bool wasListening_ = false;
    std::vector<ToldEvent> events_;
};

}  // namespace tidvane::test
