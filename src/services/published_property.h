#pragma once

// Published properties of the services: each is a Q_PROPERTY with a getter, a
// setter and a change signal, owned by the main thread. The setter stores the
// value and emits the signal only when the value really changed, so a screen
// bound to a flag redraws once per change, not once per assignment.

#include <QObject>
#include <QThread>
#include <concepts>
#include <optional>
#include <utility>

namespace tidvane {

// Whether a new value equals the stored one. Types without equality (a whole
// storage report, a review request) always count as changed, except that an
// empty optional replacing an empty optional changes nothing.
template <class T>
bool samePublishedValue(const T& stored, const T& value) {
    if constexpr (std::equality_comparable<T>) {
        return stored == value;
    } else {
        return false;
    }
}

template <class T>
bool samePublishedValue(const std::optional<T>& stored, const std::optional<T>& value) {
    if (!stored || !value) return !stored && !value;
    return samePublishedValue(*stored, *value);
}

// Stores `value` in `member` of `object` and emits `changed` when it differs.
// Returns whether it changed. Main thread only.
template <class Object, class T>
bool publish(Object& object, T& member, T value, void (Object::*changed)()) {
    Q_ASSERT_X(QThread::currentThread() == object.thread(), "publish",
               "published properties are written on the main thread only");
    if (samePublishedValue(member, value)) return false;
    member = std::move(value);
    Q_EMIT(object.*changed)();
    return true;
}

}  // namespace tidvane

// Declares the published property `name` of type `Type` over the member
// `name_`: the getter `name()`, the setter `setter(Type)` and the signal
// `nameChanged()`. Ends in the private section; the declaration may be
// followed by the member's initializer (`TIDVANE_PUBLISHED(bool, busy, setBusy){false};`).
//
// Two kinds: state (busy flags, results, progress), which only the service
// writes, is read-only for the meta-object system, so a screen cannot set it
// by a property write; the C++ setter stays public for the service's own
// files and for tests. Settings and selections, which screens do write, are
// `..._SETTING` and carry WRITE.
#define TIDVANE_PUBLISHED_WITH(Type, name, setter, ...)                               \
    Q_PROPERTY(Type name READ name __VA_ARGS__ NOTIFY name##Changed)                  \
                                                                                      \
public:                                                                               \
    const Type& name() const { return name##_; }                                      \
    void setter(Type value) {                                                         \
        ::tidvane::publish(*this, name##_, std::move(value),                          \
                           &std::remove_reference_t<decltype(*this)>::name##Changed); \
    }                                                                                 \
    Q_SIGNAL void name##Changed();                                                    \
                                                                                      \
private:                                                                              \
    Type name##_

#define TIDVANE_PUBLISHED(Type, name, setter) TIDVANE_PUBLISHED_WITH(Type, name, setter)
#define TIDVANE_PUBLISHED_SETTING(Type, name, setter) TIDVANE_PUBLISHED_WITH(Type, name, setter, WRITE setter)

// The same, for a property with a change observer: the setter is only
// declared here and defined by hand, next to the observer it runs.
#define TIDVANE_PUBLISHED_OBSERVED_WITH(Type, name, setter, ...)      \
    Q_PROPERTY(Type name READ name __VA_ARGS__ NOTIFY name##Changed) \
                                                                      \
public:                                                               \
    const Type& name() const { return name##_; }                      \
    void setter(Type value);                                          \
    Q_SIGNAL void name##Changed();                                    \
                                                                      \
private:                                                              \
    Type name##_

#define TIDVANE_PUBLISHED_OBSERVED(Type, name, setter) TIDVANE_PUBLISHED_OBSERVED_WITH(Type, name, setter)
#define TIDVANE_PUBLISHED_OBSERVED_SETTING(Type, name, setter) \
    TIDVANE_PUBLISHED_OBSERVED_WITH(Type, name, setter, WRITE setter)
