#include "ui/foundation/accessible_states.h"

#include "ui/foundation/accessible_value.h"

#include <QtQml/qqml.h>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtGui/private/qguiapplication_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QMetaObject>
#include <QQuickItem>

namespace tidvane::ui {
namespace {

// Tells an assistive technology listening that these states of `object`
// changed (the event carries which, the reader asks for their values).
void tellStateChange(QObject* object, QAccessible::State changed) {
    if (!QAccessible::isActive()) return;
    QAccessibleStateChangeEvent event(object, changed);
    QAccessible::updateAccessibility(&event);
}

// Qt Quick's own interface with the states it leaves out.
class QuickItemWithStates final : public QAccessibleQuickItem {
public:
    explicit QuickItemWithStates(QQuickItem* item) : QAccessibleQuickItem(item) {
        enabledWatch_ = QObject::connect(item, &QQuickItem::enabledChanged, item, [item] {
            QAccessible::State changed;
            changed.disabled = true;
            changed.focusable = true;
            tellStateChange(item, changed);
        });
    }
    ~QuickItemWithStates() override { QObject::disconnect(enabledWatch_); }
    QuickItemWithStates(const QuickItemWithStates&) = delete;
    QuickItemWithStates& operator=(const QuickItemWithStates&) = delete;

    QAccessible::Role role() const override {
        if (AccessibleChoice::isExclusive(item())) return QAccessible::RadioButton;
        return QAccessibleQuickItem::role();
    }

    // A radio button is chosen by Press, as the choice is clicked, and by
    // the Toggle that readers offer for radio buttons; it keeps the item's
    // other actions, the focus a reader moves onto it among them.
    QStringList actionNames() const override {
        QStringList names = QAccessibleQuickItem::actionNames();
        if (!AccessibleChoice::isExclusive(item())) return names;
        names.removeAll(QAccessibleActionInterface::pressAction());
        names.removeAll(QAccessibleActionInterface::toggleAction());
        names.prepend(QAccessibleActionInterface::toggleAction());
        names.prepend(QAccessibleActionInterface::pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (AccessibleChoice::isExclusive(item()) && action == QAccessibleActionInterface::toggleAction()) {
            QAccessibleQuickItem::doAction(QAccessibleActionInterface::pressAction());
            return;
        }
        QAccessibleQuickItem::doAction(action);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        const QQuickItem* quickItem = item();
        if (!quickItem) return state;
        // isEnabled() is the effective flag: off too inside a disabled parent.
        if (!quickItem->isEnabled()) {
            state.disabled = true;
            state.focusable = false;
        }
        if (const AccessibleDisclosure* disclosure = AccessibleDisclosure::of(quickItem);
            disclosure && disclosure->expandable()) {
            state.expandable = true;
            state.expanded = disclosure->expanded();
            state.collapsed = !disclosure->expanded();
        }
        return state;
    }

    // A value the item's QML gives it (AccessibleValue), whatever its role.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && AccessibleValue::of(item()))
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleQuickItem::interface_cast(type);
    }
    QVariant currentValue() const override {
        const AccessibleValue* value = AccessibleValue::of(item());
        return value ? QVariant(value->current()) : QAccessibleQuickItem::currentValue();
    }
    // The value is the item's to set: a reader only reads it.
    void setCurrentValue(const QVariant& value) override {
        if (!AccessibleValue::of(item())) QAccessibleQuickItem::setCurrentValue(value);
    }
    QVariant minimumValue() const override {
        const AccessibleValue* value = AccessibleValue::of(item());
        return value ? QVariant(value->minimum()) : QAccessibleQuickItem::minimumValue();
    }
    QVariant maximumValue() const override {
        const AccessibleValue* value = AccessibleValue::of(item());
        return value ? QVariant(value->maximum()) : QAccessibleQuickItem::maximumValue();
    }
    QVariant minimumStepSize() const override {
        const AccessibleValue* value = AccessibleValue::of(item());
        return value ? QVariant(value->step()) : QAccessibleQuickItem::minimumStepSize();
    }

private:
    QMetaObject::Connection enabledWatch_;
};

// Qt asks the factories class name by class name, from the item's most
// derived class up, each factory in the order installed; Qt Quick's, which
// was installed when its library loaded, answers only at "QQuickItem". So
// this one answers at the first name it is asked, for every item Qt Quick
// would make an interface for, and for nothing else: windows stay Qt's, an
// item without accessible properties has no interface, and a page keeps the
// interface Qt Quick's controls give it (it orders the page's children).
QAccessibleInterface* quickItemWithStates(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || item->inherits("QQuickPage")) return nullptr;
    if (!QQuickItemPrivate::get(item)->isAccessible) return nullptr;
    return new QuickItemWithStates(item);
}

// What the platform's bridge is told, less what reachesReaders holds back.
void tellReaders(QAccessibleEvent* event) {
    if (!reachesReaders(event)) return;
    if (QPlatformAccessibility* bridge = QGuiApplicationPrivate::platformIntegration()->accessibility())
        bridge->notifyAccessibilityUpdate(event);
}

}  // namespace

// A screen that goes away (a section switched) is taken out of the window,
// hidden and deleted: every item of it is hidden, and, as each of its items
// is deleted, those below it come out of their hidden parent and show again,
// one event per item each time, about objects deleted before a reader asks
// of them; its menus and popups, outside the window already, change names
// and states as they go. An item is also out of every window while it is
// made, before it is put in place, and while its popup is closed. A reader
// meets an item only in a window's tree, and reads its state there as it
// comes in, so what these events tell is never lost. Its coming and going in
// the tree (created, destroyed, its parent's children changed) and the focus
// are always told.
bool reachesReaders(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide:
        case QAccessible::StateChanged:
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged:
        case QAccessible::LocationChanged:
            break;
        default:
            return true;
    }
    const auto* item = qobject_cast<const QQuickItem*>(event->object());
    return !item || item->window();
}

AccessibleDisclosure::AccessibleDisclosure(QObject* parent) : QObject(parent) {}

AccessibleDisclosure* AccessibleDisclosure::qmlAttachedProperties(QObject* object) {
    return new AccessibleDisclosure(object);
}

const AccessibleDisclosure* AccessibleDisclosure::of(const QQuickItem* item) {
    return qobject_cast<const AccessibleDisclosure*>(
        qmlAttachedPropertiesObject<AccessibleDisclosure>(item, false));
}

void AccessibleDisclosure::setExpanded(bool expanded) {
    const std::optional<bool> before = expanded_;
    expanded_ = expanded;
    tell(before);
}

void AccessibleDisclosure::unsetExpanded() {
    const std::optional<bool> before = expanded_;
    expanded_.reset();
    tell(before);
}

void AccessibleDisclosure::tell(std::optional<bool> before) {
    if (before == expanded_) return;
    emit expandedChanged();
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    changed.expandable = before.has_value() != expanded_.has_value();
    tellStateChange(parent(), changed);
}

void AccessibleDisclosure::installStates() {
    static const bool installed = [] {
        QAccessible::installFactory(&quickItemWithStates);
        // Only when no one else listens in place of the bridge.
        if (const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(&tellReaders))
            QAccessible::installUpdateHandler(before);
        return true;
    }();
    Q_UNUSED(installed)
}

AccessibleChoice::AccessibleChoice(QObject* parent) : QObject(parent) {}

AccessibleChoice* AccessibleChoice::qmlAttachedProperties(QObject* object) { return new AccessibleChoice(object); }

bool AccessibleChoice::isExclusive(const QQuickItem* item) {
    const auto* choice =
        item ? qobject_cast<const AccessibleChoice*>(qmlAttachedPropertiesObject<AccessibleChoice>(item, false))
             : nullptr;
    return choice && choice->exclusive();
}

void AccessibleChoice::setExclusive(bool exclusive) {
    if (exclusive == exclusive_) return;
    exclusive_ = exclusive;
    emit exclusiveChanged();
}

AccessibleAlert::AccessibleAlert(QObject* parent) : QObject(parent) {
    // Popups tell of their showing by this signal; a parent without it (not
    // a popup) has no frame to describe.
    if (parent && parent->metaObject()->indexOfSignal("aboutToShow()") >= 0)
        connect(parent, SIGNAL(aboutToShow()), this, SLOT(apply()));
}

AccessibleAlert* AccessibleAlert::qmlAttachedProperties(QObject* object) { return new AccessibleAlert(object); }

void AccessibleAlert::setDescription(const QString& description) {
    if (description == description_) return;
    description_ = description;
    emit descriptionChanged();
    apply();
}

void AccessibleAlert::apply() {
    // The popup's frame is the parent of its content item.
    auto* content = parent() ? parent()->property("contentItem").value<QQuickItem*>() : nullptr;
    QQuickItem* frame = content ? content->parentItem() : nullptr;
    if (!frame || !frame->inherits("QQuickPopupItem")) return;
    auto* accessible = qobject_cast<QQuickAccessibleAttached*>(
        qmlAttachedPropertiesObject<QQuickAccessibleAttached>(frame, true));
    if (!accessible) return;
    // Its role stays the dialog Qt Quick gives it (a control's own role
    // overrides any other in Qt Quick 6.4), which readers announce alike.
    accessible->setDescription(description_);
}

}  // namespace tidvane::ui
