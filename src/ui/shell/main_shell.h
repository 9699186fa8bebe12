#pragma once

// The main window's rules: the sidebar's lists and badges, the free-space
// gauge, the update banner, the way back to the overview, the status line,
// the menu commands and their enablement, the review request, and which
// screen the detail area shows for a section. QML lays these out and binds.

#include <QObject>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "model/sorvik_channel.h"

namespace tidvane {
class DiskScannerService;
class SystemMonitorService;
class StorageGuardian;
class SelfUpdaterService;
}  // namespace tidvane

namespace tidvane::ui {

class Navigation;

class MainShell : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Sidebar: each entry {section, title, menuText, symbol}; menuText is the
    // title as a menu entry takes it.
    Q_PROPERTY(QVariantList primarySections READ primarySections CONSTANT)
    Q_PROPERTY(QVariantList exploreSections READ exploreSections CONSTANT)
    Q_PROPERTY(QVariantList moreToolsSections READ moreToolsSections CONSTANT)
    // The "Navegar" menu, in the sidebar's order: each entry {section,
    // title, menuText, shortcut}; the shortcut is empty for none.
    Q_PROPERTY(QVariantList navigationCommands READ navigationCommands CONSTANT)
    Q_PROPERTY(QString trashBadge READ trashBadge NOTIFY badgesChanged)
    Q_PROPERTY(QString devBadge READ devBadge NOTIFY badgesChanged)

    Q_PROPERTY(bool lowDisk READ lowDisk NOTIFY diskChanged)
    Q_PROPERTY(QString freeText READ freeText NOTIFY diskChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY diskChanged)
    Q_PROPERTY(double usedPercent READ usedPercent NOTIFY diskChanged)
    Q_PROPERTY(QString gaugeAccessibleName READ gaugeAccessibleName NOTIFY diskChanged)

    Q_PROPERTY(bool showsUpdateBanner READ showsUpdateBanner NOTIFY updateChanged)
    Q_PROPERTY(QString updateText READ updateText NOTIFY updateChanged)
    Q_PROPERTY(QString updateButtonTitle READ updateButtonTitle NOTIFY updateChanged)
    Q_PROPERTY(bool updateButtonEnabled READ updateButtonEnabled NOTIFY updateChanged)

    Q_PROPERTY(bool showsBackBar READ showsBackBar NOTIFY sectionChanged)
    Q_PROPERTY(int section READ section NOTIFY sectionChanged)

    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusChanged)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY statusChanged)

    Q_PROPERTY(bool canAnalyze READ canAnalyze NOTIFY commandsChanged)
    Q_PROPERTY(bool canCleanRecommended READ canCleanRecommended NOTIFY commandsChanged)

    Q_PROPERTY(bool showsReview READ showsReview NOTIFY reviewChanged)
    Q_PROPERTY(QUrl reviewSheetSource READ reviewSheetSource CONSTANT)
    Q_PROPERTY(QUrl settingsSource READ settingsSource CONSTANT)

public:
    // Over the app's services (appServices()) and the app's Navigation.
    explicit MainShell(QObject* parent = nullptr);
    struct Services {
        DiskScannerService* scanner = nullptr;
        SystemMonitorService* monitor = nullptr;
        StorageGuardian* guardian = nullptr;
        SelfUpdaterService* updater = nullptr;
        Navigation* navigation = nullptr;
        bool startsWork = true;  // as in AppServices
    };
    explicit MainShell(Services services, QObject* parent = nullptr);

    // The badge a sidebar row shows for a section, empty for none.
    QString badge(SorvikChannel channel) const;
    QString trashBadge() const { return badge(SorvikChannel::trash); }
    QString devBadge() const { return badge(SorvikChannel::devAndAI); }

    bool lowDisk() const;
    QString freeText() const;
    QString totalText() const;
    double usedPercent() const;
    QString gaugeAccessibleName() const;

    bool showsUpdateBanner() const;
    QString updateText() const;
    QString updateButtonTitle() const;
    bool updateButtonEnabled() const;

    // Sections offered by neither sidebar list lead back to the overview.
    static bool showsBackBar(SorvikChannel channel);
    bool showsBackBar() const;
    int section() const;

    QString statusMessage() const;
    bool showsStatus() const { return !statusMessage().isEmpty(); }

    bool canAnalyze() const;
    bool canCleanRecommended() const;

    bool showsReview() const;

    // The QML type of a section's screen, and its file in the module; the
    // file's URL is empty while that screen does not exist yet.
    static QString screenTypeName(SorvikChannel channel);
    Q_INVOKABLE static QString screenTypeName(int section);
    Q_INVOKABLE static QUrl screenSource(int section);
    static QUrl reviewSheetSource();
    static QUrl settingsSource();

    QVariantList primarySections() const;
    QVariantList exploreSections() const;
    QVariantList moreToolsSections() const;
    QVariantList navigationCommands() const;

    // The section Up (step -1) or Down (step +1) leads to from `section` in
    // the sidebar, both lists read as one from top to bottom; it stays at the
    // first and the last row. From a section the sidebar does not list, Down
    // leads to the first row and Up to the last.
    Q_INVOKABLE static int sidebarNeighbour(int section, int step);
    // Where a window of `size` goes over its owner's `owner` rectangle (both
    // without their frames): centred on it, then moved the least that keeps
    // it and its `frame` inside `available`, the screen less its panels; a
    // window larger than that keeps its top left corner in.
    static QPoint centredOver(const QRect& owner, const QSize& size, const QMargins& frame, const QRect& available);
    // Where the main window first opens on a screen whose `available` area
    // (the screen less its panels) is given: its usual size, made smaller
    // (never below `minimum`) so that it and a usual frame fit that area,
    // centred in it as centredOver places a window.
    static QRect firstGeometry(const QRect& available, const QSize& minimum);
    // The same on `window`'s screen, for the window's own first size and place.
    Q_INVOKABLE static QRect firstWindowGeometry(QWindow* window, QSize minimum);
    // A window's usual size, and the frame a desktop usually draws around it
    // (a title bar of 38 pixels, borders of 8), before the real one is known.
    static constexpr QSize usualWindowSize{1120, 760};
    static constexpr QMargins usualFrame{8, 38, 8, 8};
    // Makes `window` a dialog of `owner`: transient for it (the desktop keeps
    // it above and moves it along) and placed as above on `owner`'s screen.
    Q_INVOKABLE static void placeOver(QWindow* window, QWindow* owner);
    // Brings `window` forward (shown, no longer minimized, raised and asked
    // for the focus) in the state it had: a maximized, tiled or full-screen
    // window keeps its state and size. QWindow::show() would make it normal.
    Q_INVOKABLE static void present(QWindow* window);
    Q_INVOKABLE void select(int section);
    // The window's content came on screen: starts the guardian (only its
    // first start counts) and, with the launch setting on, a silent update
    // check; nothing when the services say this run starts no work.
    Q_INVOKABLE void start();
    // start() once `window` has shown its next frame: the window's first
    // frame waits for no service work. Calls before that frame add nothing.
    Q_INVOKABLE void startAfterNextFrame(QQuickWindow* window);
    Q_INVOKABLE void analyzeNow();
    Q_INVOKABLE void cleanRecommended();
    Q_INVOKABLE void installUpdate();
    Q_INVOKABLE void dismissStatus();
    // The review sheet closed: the request goes back to none.
    Q_INVOKABLE void dismissReview();

signals:
    void badgesChanged();
    void diskChanged();
    void updateChanged();
    void sectionChanged();
    void statusChanged();
    void commandsChanged();
    void reviewChanged();
    // A review request was published: the window must be shown for it.
    void reviewRequested();

private:
    void readReview();

    QPointer<DiskScannerService> scanner_;
    QPointer<SystemMonitorService> monitor_;
    QPointer<StorageGuardian> guardian_;
    QPointer<SelfUpdaterService> updater_;
    QPointer<Navigation> navigation_;
    bool startsWork_ = true;
    bool showsReview_ = false;
    bool waitingForFrame_ = false;
};

}  // namespace tidvane::ui
