/*
 * Restacks one list entry among its siblings so that their child order follows their `index`.
 * keep() passes over siblings that are pooled or no list entries and finds the nearest neighbour
 * on each side. Only the given entry moves, so the others must already stand in order.
 */
#include "ui/developer/dev_list_order.h"

#include <QQuickItem>

namespace tidvane::ui {
namespace {

bool standsInList(const QQuickItem* item) {
    return item->property("isListEntry").toBool() && !item->property("pooled").toBool();
}

}  // namespace

void DevListOrder::keep(QQuickItem* entry) const {
    if (!entry || !entry->parentItem() || !standsInList(entry)) return;
    const int index = entry->property("index").toInt();
    QQuickItem* above = nullptr;
    QQuickItem* below = nullptr;
    int aboveIndex = -1;
    int belowIndex = 0;
    for (QQuickItem* other : entry->parentItem()->childItems()) {
        if (other == entry || !standsInList(other)) continue;
        const int at = other->property("index").toInt();
        // For index 5 among 3, 4 and 8, `above` ends at 4 and `below` at 8.
        if (at < index && (!above || at > aboveIndex)) {
            above = other;
            aboveIndex = at;
        } else if (at > index && (!below || at < belowIndex)) {
            below = other;
            belowIndex = at;
        }
    }
    if (above) {
        entry->stackAfter(above);
    } else if (below) {
        entry->stackBefore(below);
    }
}

}  // namespace tidvane::ui
