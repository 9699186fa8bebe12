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
#include <QString>

#include <optional>

class QAccessibleEvent;
class QQuickItem;

namespace tidvane::ui {

// Whether Qt's accessibility event reaches a screen reader (the platform's
// bridge): not when it tells of an item outside every window, a screen that
// went away or an item not yet put in place, which no reader can reach and
// which is often deleted before the reader asks of it. Main thread only.
bool reachesReaders(QAccessibleEvent* event);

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

// One choice of a group where only one holds (filter chips, segments): a
// radio button for a screen reader, whose Press and Toggle both choose it.
// Qt Quick 6.4 tells a checkable button as a check box whatever its QML
// role says; the choice sets:
//
//     AccessibleChoice.exclusive: true
//
// Main thread only.
class AccessibleChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccessibleChoice is an attached property")
    QML_ATTACHED(AccessibleChoice)
    Q_PROPERTY(bool exclusive READ exclusive WRITE setExclusive NOTIFY exclusiveChanged)

public:
    explicit AccessibleChoice(QObject* parent = nullptr);

    static AccessibleChoice* qmlAttachedProperties(QObject* object);
    // True when `item`'s QML made it one of a group of exclusive choices.
    static bool isExclusive(const QQuickItem* item);

    bool exclusive() const { return exclusive_; }
    void setExclusive(bool exclusive);

signals:
    void exclusiveChanged();

private:
    bool exclusive_ = false;
};

// A popup that a screen reader meets as an alert dialog: the frame that
// holds the popup's header, content and buttons (a dialog in the tree, named
// by the popup's title) is described by `description`, so that a reader
// says what opened as the focus moves into it. QML sets it on the popup:
//
//     AccessibleAlert.description: message
//
// Main thread only.
class AccessibleAlert : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AccessibleAlert is an attached property")
    QML_ATTACHED(AccessibleAlert)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)

public:
    explicit AccessibleAlert(QObject* parent = nullptr);

    static AccessibleAlert* qmlAttachedProperties(QObject* object);

    QString description() const { return description_; }
    void setDescription(const QString& description);

signals:
    void descriptionChanged();

private slots:
    // Gives the popup's frame its role and texts; its frame exists once the
    // popup has its content, which it has by the time it shows.
    void apply();

private:

    QString description_;
};

}  // namespace tidvane::ui
