#pragma once

// Every change an assistive technology is told of while it lives, in the
// order told, with what the object said at that moment (through
// test::ReaderStandIn). One at a time, and not beside test::StateChanges.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <vector>

#include "ui/support/accessible.h"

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
    AccessibleEvents() = default;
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
    void record(QAccessibleEvent* event) {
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
        events_.push_back(told);
    }

    std::vector<ToldEvent> events_;
    ReaderStandIn reader_{[this](QAccessibleEvent* event) { record(event); }};
};

}  // namespace tidvane::test
