#pragma once

// What a screen reader hears of a control's state beyond what Qt Quick 6.4
// tells it: a control drawn disabled is disabled in the tree (and no Tab
// stop), and a header that opens and closes a group is expandable, expanded
// exactly while its group is open. QML sets the second on the header:
//
//     AccessibleDisclosure.expanded: root.expanded
//
// A header that never sets it is not expandable. Main thread only.

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <optional>

class QQuickItem;

namespace tidvane::ui {

class AccessibleDisclosure : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccessibleDisclosure is an attached property")
    QML_ATTACHED(AccessibleDisclosure)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded RESET unsetExpanded NOTIFY expandedChanged)

public:
    explicit AccessibleDisclosure(QObject* parent = nullptr);

    static AccessibleDisclosure* qmlAttachedProperties(QObject* object);
    // The one attached to `item`, or null when its QML never set it.
    static const AccessibleDisclosure* of(const QQuickItem* item);

    bool expandable() const { return expanded_.has_value(); }
    bool expanded() const { return expanded_.value_or(false); }
    void setExpanded(bool expanded);
    void unsetExpanded();

    // Lets Qt Quick's accessible items report these states: installed once
    // per process by the QML module before its first item is made, so every
    // engine of the app and of the tests has it.
    static void installStates();

signals:
    void expandedChanged();

private:
    void tell(std::optional<bool> before);

    std::optional<bool> expanded_;
};

}  // namespace tidvane::ui
