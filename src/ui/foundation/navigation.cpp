/*
 * Holds the shown section and lets C++ and QML share one object. setSection checks, stores and
 * announces a change; the texts are looked up from the current channel at each call, so they need
 * no state of their own.
 */
#include "ui/foundation/navigation.h"
#include "ui/foundation/texts.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace tidvane::ui {
namespace {

// Becomes null when the object is deleted; create() then makes a new one owned by the engine.
QPointer<Navigation> g_navigation;

}  // namespace

void Navigation::setInstance(Navigation* navigation) { g_navigation = navigation; }

Navigation* Navigation::instance() { return g_navigation; }

Navigation* Navigation::create(QQmlEngine* engine, QJSEngine*) {
    if (g_navigation) {
        QJSEngine::setObjectOwnership(g_navigation, QJSEngine::CppOwnership);
        return g_navigation;
    }
    return new Navigation(engine);
}

void Navigation::setSection(Section section) {
    // An unknown number (a stale stored value, a typo in QML) is ignored.
    if (!sorvikChannelFromRawValue(static_cast<int>(section)) || section == section_) return;
    section_ = section;
    emit sectionChanged();
}

QString Navigation::title() const { return fromUtf8(tidvane::title(channel())); }
QString Navigation::subtitle() const { return fromUtf8(tidvane::subtitle(channel())); }
QString Navigation::symbol() const { return fromUtf8(tidvane::symbol(channel())); }

}  // namespace tidvane::ui
