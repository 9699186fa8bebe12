/*
 * Turns the state of the app's services into what the main window shows, and the window's actions
 * into calls on those services. Signals from the services are gathered into a few coarse ones,
 * after which the getters compute their values afresh; the review flag is the exception, kept as a
 * copy so that a change can be told from a repeat. Any service may be absent, and the getters then
 * fall back to empty or neutral values. Commands that start work test their own enabled condition
 * again before they act. The rest finds the QML file of a screen, orders the sidebar and its
 * shortcuts, and places windows on the display.
 */
#include "ui/shell/main_shell.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "model/cleanup_plan.h"
#include "services/guardian/storage_guardian.h"
#include "services/monitor/system_monitor_service.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/updater/self_updater_service.h"
#include "ui/foundation/app_services.h"
#include "ui/foundation/navigation.h"
#include "ui/foundation/texts.h"
#include "ui/shell/menu_bar_label.h"

namespace tidvane::ui {
namespace {

// The order here is the order shown, both in moreToolsSections() and at the end of
// navigationCommands().
constexpr std::array<SorvikChannel, 3> moreToolsChannels{SorvikChannel::developerStorage, SorvikChannel::appUpdater,
                                                         SorvikChannel::startupItems};

// Builds the maps that QML reads by key. "section" carries the channel's raw value, the same
// number that select() and screenSource() take back.
QVariantList entries(std::span<const SorvikChannel> channels) {
    QVariantList list;
    for (SorvikChannel channel : channels) {
        list.append(QVariantMap{{QStringLiteral("section"), rawValue(channel)},
                                {QStringLiteral("title"), fromUtf8(title(channel))},
                                {QStringLiteral("menuText"), menuText(fromUtf8(title(channel)))},
                                {QStringLiteral("symbol"), fromUtf8(symbol(channel))}});
    }
    return list;
}

QString moduleFile(const QString& typeName) {
    return QStringLiteral(":/qt/qml/Tidvane/%1.qml").arg(typeName);
}

// An empty name or a screen that is not in the resources gives an empty URL, so the caller can
// test for it before loading anything.
QUrl existingModuleFile(const QString& typeName) {
    if (typeName.isEmpty() || !QFile::exists(moduleFile(typeName))) return {};
    // QFile knows resources as ":/...", a URL as "qrc:/...": prefixing "qrc" to the path gives for
    // example "qrc:/qt/qml/Tidvane/HomeChannelView.qml".
    return QUrl(QStringLiteral("qrc") + moduleFile(typeName));
}

}  // namespace

MainShell::MainShell(QObject* parent)
    : MainShell(Services{.scanner = appServices().scanner.data(),
                         .monitor = appServices().monitor.data(),
                         .guardian = appServices().guardian.data(),
                         .updater = appServices().updater.data(),
                         .navigation = Navigation::instance(),
                         .startsWork = appServices().startsWork},
                parent) {}

// Takes its services as arguments, so a shell can be built over chosen ones or none. Each block
// connects only if its service exists.
MainShell::MainShell(Services services, QObject* parent)
    : QObject(parent),
      scanner_(services.scanner),
      monitor_(services.monitor),
      guardian_(services.guardian),
      updater_(services.updater),
      navigation_(services.navigation),
      startsWork_(services.startsWork) {
    if (scanner_) {
        auto* scanner = scanner_.data();
        // What badge() depends on: the trash items, whether the trash was scanned, the storage
        // report and the date of the last scan. A badge that reads something new needs its signal
        // here, or it goes stale.
        for (auto signal : {&DiskScannerService::trashItemsChanged, &DiskScannerService::hasScannedTrashChanged,
                            &DiskScannerService::storageReportChanged, &DiskScannerService::lastScanDateChanged}) {
            connect(scanner, signal, this, &MainShell::badgesChanged);
        }
        // The report appears in this list too, because canCleanRecommended() builds its plan from
        // it; the two busy flags drive canAnalyze().
        for (auto signal : {&DiskScannerService::storageReportChanged, &DiskScannerService::isScanningJunkChanged,
                            &DiskScannerService::isCleaningJunkChanged}) {
            connect(scanner, signal, this, &MainShell::commandsChanged);
        }
        connect(scanner, &DiskScannerService::lastStatusMessageChanged, this, &MainShell::statusChanged);
        connect(scanner, &DiskScannerService::cleanupRequestChanged, this, &MainShell::readReview);
    }
    if (monitor_) {
        connect(monitor_, &SystemMonitorService::diskFreeBytesChanged, this, &MainShell::diskChanged);
        connect(monitor_, &SystemMonitorService::diskTotalBytesChanged, this, &MainShell::diskChanged);
        connect(monitor_, &SystemMonitorService::diskUsageChanged, this, &MainShell::diskChanged);
    }
    if (guardian_) {
        // The threshold changes no disk figure, but it can turn lowDisk() on or off.
        connect(guardian_, &StorageGuardian::lowSpaceThresholdGBChanged, this, &MainShell::diskChanged);
        // Idle days and the never-clean list move findings between the plan's tiers.
        for (auto signal : {&StorageGuardian::idleDaysChanged, &StorageGuardian::excludedPathsChanged}) {
            connect(guardian_, signal, this, &MainShell::badgesChanged);
            connect(guardian_, signal, this, &MainShell::commandsChanged);
        }
    }
    if (updater_) {
        connect(updater_, &SelfUpdaterService::availableUpdateChanged, this, &MainShell::updateChanged);
        connect(updater_, &SelfUpdaterService::isDownloadingChanged, this, &MainShell::updateChanged);
        connect(updater_, &SelfUpdaterService::isInstallingChanged, this, &MainShell::updateChanged);
    }
    if (navigation_) connect(navigation_, &Navigation::sectionChanged, this, &MainShell::sectionChanged);
    // Picks up a request that was already waiting before the connection was made. The flag is set
    // directly and not through readReview(), as nobody can be listening for its signals yet.
    showsReview_ = scanner_ && scanner_->cleanupRequest().has_value();
}

// An empty text means no badge. A figure appears only after the matching scan has run and only
// when it is above zero, so "not scanned yet" never shows as a size.
QString MainShell::badge(SorvikChannel channel) const {
    if (!scanner_) return {};
    switch (channel) {
        case SorvikChannel::trash:
            if (scanner_->hasScannedTrash() && scanner_->totalTrashBytes() > 0) {
                return MenuBarLabel::compact(scanner_->totalTrashBytes());
            }
            return {};
        case SorvikChannel::devAndAI: {
            if (!scanner_->lastScanDate()) return {};
            // The plan is built from the current report on each call and not kept, so there is no
            // second copy to bring up to date.
            const std::int64_t total = CleanupPlan(scanner_->storageReport()).tierBytes();
            return total >= 1 ? MenuBarLabel::compact(total) : QString();
        }
        default: return {};
    }
}

// Needs both services: the monitor supplies the free bytes, the guardian judges them.
bool MainShell::lowDisk() const {
    return monitor_ && guardian_ && guardian_->isLowSpace(monitor_->diskFreeBytes());
}

QString MainShell::freeText() const {
    return QStringLiteral("%1 livres").arg(byteText(monitor_ ? monitor_->diskFreeBytes() : 0));
}

QString MainShell::totalText() const {
    return QStringLiteral("de %1").arg(byteText(monitor_ ? monitor_->diskTotalBytes() : 0));
}

double MainShell::usedPercent() const { return monitor_ ? monitor_->diskUsedPercent() : 0; }

QString MainShell::gaugeAccessibleName() const {
    // Both sizes are filled in by one arg() call, so neither text can be mistaken for a
    // placeholder of the other.
    return QStringLiteral("%1 livres de %2. Abrir visão geral.")
        .arg(byteText(monitor_ ? monitor_->diskFreeBytes() : 0),
             byteText(monitor_ ? monitor_->diskTotalBytes() : 0));
}

// updateText() and installUpdate() rely on this before they use the update; it is false without an
// updater.
bool MainShell::showsUpdateBanner() const { return updater_ && updater_->availableUpdate().has_value(); }

QString MainShell::updateText() const {
    if (!showsUpdateBanner()) return {};
    return QStringLiteral("Atualização %1 disponível").arg(QString::fromStdString(updater_->availableUpdate()->version));
}

QString MainShell::updateButtonTitle() const {
    return updater_ && updater_->isDownloading() ? QStringLiteral("Baixando…") : QStringLiteral("Atualizar");
}

bool MainShell::updateButtonEnabled() const {
    return updater_ && !updater_->isDownloading() && !updater_->isInstalling();
}

// True for a channel found in neither of the two lists that make up the sidebar's main rows.
bool MainShell::showsBackBar(SorvikChannel channel) {
    return std::find(primaryChannels.begin(), primaryChannels.end(), channel) == primaryChannels.end() &&
           std::find(explorerChannels.begin(), explorerChannels.end(), channel) == explorerChannels.end();
}

bool MainShell::showsBackBar() const { return navigation_ && showsBackBar(navigation_->channel()); }

int MainShell::section() const { return navigation_ ? navigation_->section() : Navigation::Home; }

QString MainShell::statusMessage() const {
    if (!scanner_ || !scanner_->lastStatusMessage()) return {};
    return QString::fromStdString(*scanner_->lastStatusMessage());
}

// Analysis and cleaning exclude each other: either one running turns this off.
bool MainShell::canAnalyze() const {
    return scanner_ && !scanner_->isScanningJunk() && !scanner_->isCleaningJunk();
}

bool MainShell::canCleanRecommended() const {
    // canAnalyze() goes first for two reasons: it proves that scanner_ is set, and it spares
    // building a plan while the scanner is busy.
    return canAnalyze() && CleanupPlan(scanner_->storageReport()).hasRecommendation();
}

bool MainShell::showsReview() const { return showsReview_; }

// The names are also file names, since moduleFile() appends ".qml" to them; renaming a screen
// means changing both. The switch has no default, which lets a compiler warn about a channel added
// without a screen.
QString MainShell::screenTypeName(SorvikChannel channel) {
    switch (channel) {
        case SorvikChannel::home: return QStringLiteral("HomeChannelView");
        case SorvikChannel::systemJunk:
        case SorvikChannel::developerStorage: return QStringLiteral("DeveloperStorageChannelView");
        case SorvikChannel::diskMap: return QStringLiteral("DiskMapChannelView");
        case SorvikChannel::largeAndOld: return QStringLiteral("LargeAndOldChannelView");
        case SorvikChannel::uninstaller: return QStringLiteral("UninstallerChannelView");
        case SorvikChannel::leftovers: return QStringLiteral("LeftoversChannelView");
        case SorvikChannel::trash: return QStringLiteral("TrashChannelView");
        case SorvikChannel::appUpdater: return QStringLiteral("AppUpdaterChannelView");
        case SorvikChannel::devAndAI: return QStringLiteral("DevJunkChannelView");
        case SorvikChannel::startupItems: return QStringLiteral("StartupItemsChannelView");
        case SorvikChannel::duplicates: return QStringLiteral("DuplicatesChannelView");
        case SorvikChannel::history: return QStringLiteral("CleanupHistoryView");
    }
    return {};
}

// A number that is no channel gives an empty name, which existingModuleFile() turns into an empty
// URL.
QString MainShell::screenTypeName(int section) {
    const auto channel = sorvikChannelFromRawValue(section);
    return channel ? screenTypeName(*channel) : QString();
}

QUrl MainShell::screenSource(int section) { return existingModuleFile(screenTypeName(section)); }

QUrl MainShell::reviewSheetSource() { return existingModuleFile(QStringLiteral("ReviewSheet")); }

QUrl MainShell::settingsSource() { return existingModuleFile(QStringLiteral("SettingsView")); }

QVariantList MainShell::primarySections() const { return entries(primaryChannels); }
QVariantList MainShell::exploreSections() const { return entries(explorerChannels); }
QVariantList MainShell::moreToolsSections() const { return entries(moreToolsChannels); }

QVariantList MainShell::navigationCommands() const {
    // The sidebar's order. Its rows take Ctrl+1 to Ctrl+9 from the top, as
    // desktop apps number their main views; the further tools take none.
    QVariantList list;
    const auto add = [&list](std::span<const SorvikChannel> channels, bool numbered) {
        for (SorvikChannel channel : channels) {
            // Taken before the append and from the whole list, so the count runs on from the
            // primary rows into the explorer rows: after four primary rows the next would get
            // Ctrl+5. A tenth row would get an empty shortcut.
            const auto number = list.size() + 1;
            list.append(QVariantMap{
                {QStringLiteral("section"), rawValue(channel)},
                {QStringLiteral("title"), fromUtf8(title(channel))},
                {QStringLiteral("menuText"), menuText(fromUtf8(title(channel)))},
                {QStringLiteral("shortcut"), numbered && number <= 9 ? QStringLiteral("Ctrl+%1").arg(number) : QString()}});
        }
    };
    add(primaryChannels, true);
    add(explorerChannels, true);
    add(moreToolsChannels, false);
    return list;
}

// Finds the row above or below for keyboard movement. Only the sign of step counts: 3 moves one
// row down, just as 1 does, and 0 stays.
int MainShell::sidebarNeighbour(int section, int step) {
    std::vector<int> rows;
    for (auto list : {std::span<const SorvikChannel>(primaryChannels), std::span<const SorvikChannel>(explorerChannels)}) {
        for (SorvikChannel channel : list) rows.push_back(rawValue(channel));
    }
    const auto found = std::find(rows.begin(), rows.end(), section);
    // A section without a row, such as a further tool, enters the list from the end the movement
    // comes from: upwards lands on the last row, otherwise on the first. This needs at least one
    // row to exist.
    if (found == rows.end()) return step < 0 ? rows.back() : rows.front();
    // Stops at both ends without wrapping round. The arithmetic is signed so that stepping up from
    // row 0 gives -1, which is clamped back to 0; unsigned, it would become a huge index.
    const auto index = std::clamp<std::ptrdiff_t>(found - rows.begin() + (step < 0 ? -1 : step > 0 ? 1 : 0), 0,
                                                  std::ssize(rows) - 1);
    return rows[static_cast<std::size_t>(index)];
}

QPoint MainShell::centredOver(const QRect& owner, const QSize& size, const QMargins& frame, const QRect& available) {
    // Centres the window on its owner first; the lines below move it only as far as the screen
    // requires. An owner at x 1600, 400 wide, has its centre at 1799, so a window 800 wide starts
    // at 1399.
    QPoint place = owner.center() - QPoint(size.width() / 2, size.height() / 2);
    // The position excludes the window's frame, so the frame's margins are taken off the screen
    // area to leave room for title bar and borders.
    const QRect inside = available.marginsRemoved(frame);
    // QRect::right() is the last pixel inside, hence the + 1. On a screen 1920 wide without side
    // margins, 1399 becomes 1920 - 800 = 1120. The left limit is applied last and so wins for a
    // window that is too wide: its left edge stays visible and the excess runs off on the right.
    place.setX(std::max(std::min(place.x(), inside.right() + 1 - size.width()), inside.left()));
    place.setY(std::max(std::min(place.y(), inside.bottom() + 1 - size.height()), inside.top()));
    return place;
}

QRect MainShell::firstGeometry(const QRect& available, const QSize& minimum) {
    const QSize room = available.marginsRemoved(usualFrame).size();
    // The order decides which limit wins: the usual size is cut down to the room, then raised to
    // the minimum. With a room 1000 wide and a minimum of 1100 the width is 1100, and
    // centredOver() then keeps the left edge in view.
    const QSize size = usualWindowSize.boundedTo(room).expandedTo(minimum);
    return QRect(centredOver(available, size, usualFrame, available), size);
}

QRect MainShell::firstWindowGeometry(QWindow* window, QSize minimum) {
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    // With no screen at all there is nothing to centre in or to limit by, so the usual size, at
    // least the minimum, is placed at the origin.
    if (!screen) return QRect(QPoint(0, 0), usualWindowSize.expandedTo(minimum));
    return firstGeometry(screen->availableGeometry(), minimum);
}

void MainShell::placeOver(QWindow* window, QWindow* owner) {
    if (!window || !owner) return;
    // Done before the screen is looked up, so the window is tied to its owner even when it cannot
    // be placed.
    window->setTransientParent(owner);
    QScreen* screen = owner->screen();
    if (!screen) return;
    window->setScreen(screen);
    // The window's own frame is known only once it is shown; its owner's is
    // the same kind of frame.
    window->setPosition(centredOver(owner->geometry(), window->size(), owner->frameMargins(),
                                    screen->availableGeometry()));
}

// The order counts: the window must be visible before it can be raised and given the focus.
void MainShell::present(QWindow* window) {
    if (!window) return;
    window->setVisible(true);
    // Clears the minimized flag alone, so a window that was maximized before it was minimized
    // comes back maximized.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->raise();
    window->requestActivate();
}

// Ignores a number that is no channel. The change reaches the window through the navigation's
// sectionChanged.
void MainShell::select(int section) {
    const auto channel = sorvikChannelFromRawValue(section);
    if (navigation_ && channel) navigation_->setChannel(*channel);
}

void MainShell::start() {
    // Lets a shell run over its services without starting background work; the other commands do
    // not look at this flag.
    if (!startsWork_) return;
    if (guardian_) guardian_->start();
    if (updater_ && updater_->autoCheckOnLaunch()) {
        // The task runs on; its outcome arrives through the updater's properties.
        (void)updater_->checkForUpdates(true);
    }
}

void MainShell::startAfterNextFrame(QQuickWindow* window) {
    if (!window) {
        // With no window there is no frame to wait for, so work begins at once.
        start();
        return;
    }
    // Further calls while one is pending are dropped; otherwise each would add a connection and
    // start() would run once for each of them.
    if (waitingForFrame_) return;
    waitingForFrame_ = true;
    // Queued: the frame may be swapped on the render thread.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            // Cleared before start(), so a later call can wait for a frame again. The single-shot
            // connection is gone by itself after the first frame; without it start() would run on
            // every frame drawn.
            waitingForFrame_ = false;
            start();
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

void MainShell::analyzeNow() {
    // The command can arrive by shortcut or from QML whatever a button shows, so the condition is
    // tested again; it also proves that scanner_ is set.
    if (!canAnalyze()) return;
    (void)scanner_->analyzeStorage(false);
}

void MainShell::cleanRecommended() {
    if (!canCleanRecommended()) return;
    // Switches to home before the scanner is asked, so the window is already there when a review
    // request arrives.
    if (navigation_) navigation_->setChannel(SorvikChannel::home);
    scanner_->reviewRecommended();
}

void MainShell::installUpdate() {
    // Both tests are needed: the button's state says nothing about whether an update exists, and
    // the banner stays up during a download.
    if (!showsUpdateBanner() || !updateButtonEnabled()) return;
    (void)updater_->downloadAndInstallUpdate();
}

void MainShell::dismissStatus() {
    if (scanner_) scanner_->setLastStatusMessage(std::nullopt);
}

void MainShell::dismissReview() {
    // Leaves showsReview_ alone: the scanner's cleanupRequestChanged leads to readReview(), which
    // updates the flag and tells the window.
    if (scanner_) scanner_->setCleanupRequest(std::nullopt);
}

// Two signals with different meanings: reviewChanged() when a review appears or goes,
// reviewRequested() whenever a request is present. From none to a first request both go out, from
// that to another only reviewRequested(), and back to none only reviewChanged().
void MainShell::readReview() {
    const bool shows = scanner_ && scanner_->cleanupRequest().has_value();
    if (shows != showsReview_) {
        // Stored before the signal, so a slot that calls showsReview() already gets the new value.
        showsReview_ = shows;
        emit reviewChanged();
    }
    if (shows) emit reviewRequested();
}

}  // namespace tidvane::ui
