#pragma once

// The section the main window shows. Screens write it (a dashboard card that
// leads to the duplicates, a notification that opens the Trash); the sidebar
// and the content area follow it. QML sees it as the `Navigation` singleton:
// `Navigation.section = Navigation.Duplicates`.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "model/sorvik_channel.h"

class QQmlEngine;
class QJSEngine;

namespace tidvane::ui {

class Navigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Section section READ section WRITE setSection NOTIFY sectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY sectionChanged)
    Q_PROPERTY(QString symbol READ symbol NOTIFY sectionChanged)

public:
    // The app's sections, as SorvikChannel numbers them. The int underneath
    // lets any number written from QML be held and refused, not be undefined.
    enum Section : int {
        Home = rawValue(SorvikChannel::home),
        SystemJunk = rawValue(SorvikChannel::systemJunk),
        DiskMap = rawValue(SorvikChannel::diskMap),
        LargeAndOld = rawValue(SorvikChannel::largeAndOld),
        Uninstaller = rawValue(SorvikChannel::uninstaller),
        Leftovers = rawValue(SorvikChannel::leftovers),
        Trash = rawValue(SorvikChannel::trash),
        AppUpdater = rawValue(SorvikChannel::appUpdater),
        DevAndAI = rawValue(SorvikChannel::devAndAI),
        StartupItems = rawValue(SorvikChannel::startupItems),
        Duplicates = rawValue(SorvikChannel::duplicates),
        DeveloperStorage = rawValue(SorvikChannel::developerStorage),
        History = rawValue(SorvikChannel::history),
    };
    Q_ENUM(Section)

    // No default constructor: QML makes its singleton through create(), so
    // that it is the instance the app set.
    explicit Navigation(QObject* parent) : QObject(parent) {}

    // The object QML's `Navigation` is; the app sets it so that C++ (the tray
    // menu, notifications) and QML share one. Without one, each engine gets
    // its own.
    static void setInstance(Navigation* navigation);
    static Navigation* instance();
    static Navigation* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    Section section() const { return section_; }
    SorvikChannel channel() const { return static_cast<SorvikChannel>(section_); }
    void setSection(Section section);
    void setChannel(SorvikChannel channel) { setSection(static_cast<Section>(rawValue(channel))); }

    QString title() const;
    QString subtitle() const;
    QString symbol() const;

signals:
    void sectionChanged();

private:
    Section section_ = Home;
};

}  // namespace tidvane::ui
