#include "ui/foundation/navigation.h"
#include "ui/foundation/texts.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

namespace tidvane::ui {
namespace {

QPointer<Navigation> g_instance;

}  // namespace

void Navigation::setInstance(Navigation* navigation) { g_instance = navigation; }

Navigation* Navigation::instance() { return g_instance; }

Navigation* Navigation::create(QQmlEngine* engine, QJSEngine*) {
    if (g_instance) {
        QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
        return g_instance;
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
