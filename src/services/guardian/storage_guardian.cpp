// The guardian's settings, its start, the never-clean list and the login item.
#include "services/guardian/storage_guardian.h"

#include <QCoroTimer>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "model/cleanup_preferences.h"
#include "platform/file_url.h"
#include "platform/running_program.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/guardian/guardian_keys.h"
#include "services/monitor/system_monitor_service.h"
#include "update/update_verifier.h"

namespace tidvane {

namespace {

// Used when the store holds no whole-number threshold, or one below 1.
constexpr qint64 defaultThresholdGB = 15;
constexpr std::string_view loginItemUnavailable = "Disponível apenas no aplicativo instalado.";
constexpr std::string_view loginItemFailed = "Não foi possível alterar: ";

// What a stored object means as a switch: a boolean as itself, a number when
// it is not zero, a text when it says yes, true or a number other than zero.
bool booleanReading(const platform::UserDefaults::Value& value) {
    if (const auto* flag = std::get_if<bool>(&value)) return *flag;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number != 0;
    if (const auto* number = std::get_if<double>(&value)) return *number != 0.0;
    if (const auto* text = std::get_if<std::string>(&value)) {
        // The cast to unsigned char matters: std::tolower is undefined for a negative char, which
        // a byte of accented text can be.
        std::string lower;
        for (const char c : *text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "yes" || lower == "true") return true;
        try {
            // stoll() throws on text that does not begin with a number, such as "no" or "off", and
            // on a number too large for it. The catch turns both into off. "1" and "-3" read as
            // on, "0" as off.
            return std::stoll(lower) != 0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

// `absent` counts only when the key is missing. A stored value that cannot be understood reads as
// off even where the default is on: with `absent` true, a stored "maybe" still gives false.
bool readSwitch(const platform::UserDefaults& defaults, std::string_view key, bool absent) {
    const auto stored = defaults.value(std::string(key));
    return stored ? booleanReading(*stored) : absent;
}

}  // namespace

StorageGuardian::StorageGuardian(DiskScannerService* scanner, SystemMonitorService* monitor, QObject* parent)
    : StorageGuardian(scanner, monitor, Seams{}, parent) {}

// Fills the empty seams first, because the settings are then read through them. The fields are
// assigned directly instead of through the setters, so loading neither signals a change nor writes
// anything back to the store.
StorageGuardian::StorageGuardian(DiskScannerService* scanner, SystemMonitorService* monitor, Seams seams,
                                 QObject* parent)
    : QObject(parent), seams_(std::move(seams)), scanner_(scanner), monitor_(monitor) {
    if (!seams_.defaults) seams_.defaults = platform::UserDefaults::standard();
    if (!seams_.now) seams_.now = &platform::now;
    if (!seams_.isPackagedApp) {
        // Where the program lies does not change while it runs: judged once.
        const auto paths = platform::runningProgramPaths();
        // One matching path is enough. The closure keeps only the resulting bool, so later calls
        // of isPackagedApp() read no files.
        seams_.isPackagedApp = [packaged = std::any_of(paths.begin(), paths.end(),
                                                       &runsFromInstalledPrefix)] { return packaged; };
    }
    const platform::UserDefaults& defaults = *seams_.defaults;
    autoScanOnLaunch_ = readSwitch(defaults, guardian_keys::autoScanOnLaunch, true);
    monitoringEnabled_ = readSwitch(defaults, guardian_keys::monitoring, true);
    autoCleanSafe_ = readSwitch(defaults, guardian_keys::autoCleanSafe, false);
    autoCleanIdleProjects_ = readSwitch(defaults, guardian_keys::autoCleanIdleProjects, false);
    // The idle days and the folder list go through CleanupPreferences, as they do in
    // setIdleDays(), protect() and unprotect(), so both directions use the same storage.
    idleDays_ = CleanupPreferences::idleDays();
    excludedPaths_ = CleanupPreferences::excludedPaths();
    showDiskInMenuBar_ = readSwitch(defaults, guardian_keys::menuBarDisk, true);
    // A missing key becomes 0 and so falls under the same test as an unusable value: missing, 0
    // and -5 all give 15, while 1 and 20 are kept.
    const std::int64_t threshold = defaults.integerValue(std::string(guardian_keys::thresholdGB)).value_or(0);
    lowSpaceThresholdGB_ = threshold < 1 ? defaultThresholdGB : threshold;
}

StorageGuardian::~StorageGuardian() = default;

// ---- settings ----

void StorageGuardian::setAutoScanOnLaunch(bool value) {
    publish(*this, autoScanOnLaunch_, value, &StorageGuardian::autoScanOnLaunchChanged);
    seams_.defaults->set(std::string(guardian_keys::autoScanOnLaunch), value);
}

void StorageGuardian::setMonitoringEnabled(bool value) {
    publish(*this, monitoringEnabled_, value, &StorageGuardian::monitoringEnabledChanged);
    seams_.defaults->set(std::string(guardian_keys::monitoring), value);
    // Runs on each call with true, even if monitoring was already on, which refreshes
    // notificationsDenied in an installed app.
    if (value) requestNotificationAccess();
}

void StorageGuardian::setLowSpaceThresholdGB(qint64 value) {
    publish(*this, lowSpaceThresholdGB_, value, &StorageGuardian::lowSpaceThresholdGBChanged);
    // The value is stored without a range check: one below 1 holds for this run, and the next
    // construction reads it as 15. The conversion names the integer type the store's values use,
    // since qint64 may be a different type of the same width.
    seams_.defaults->set(std::string(guardian_keys::thresholdGB), std::int64_t{value});
}

void StorageGuardian::setAutoCleanSafe(bool value) {
    publish(*this, autoCleanSafe_, value, &StorageGuardian::autoCleanSafeChanged);
    seams_.defaults->set(std::string(guardian_keys::autoCleanSafe), value);
}

void StorageGuardian::setAutoCleanIdleProjects(bool value) {
    publish(*this, autoCleanIdleProjects_, value, &StorageGuardian::autoCleanIdleProjectsChanged);
    seams_.defaults->set(std::string(guardian_keys::autoCleanIdleProjects), value);
}

void StorageGuardian::setIdleDays(int value) {
    publish(*this, idleDays_, value, &StorageGuardian::idleDaysChanged);
    CleanupPreferences::setIdleDays(value);
    // Comes after the write, so a listener that reads the preferences again in response finds the
    // new value.
    cleanupPreferencesChanged();
}

void StorageGuardian::setShowDiskInMenuBar(bool value) {
    publish(*this, showDiskInMenuBar_, value, &StorageGuardian::showDiskInMenuBarChanged);
    seams_.defaults->set(std::string(guardian_keys::menuBarDisk), value);
}

void StorageGuardian::cleanupPreferencesChanged() {
    // Emits the scanner's own signal on its behalf, so whoever listens to the scanner learns of
    // the change. Once the scanner is gone the weak pointer is null and the notice is dropped.
    if (scanner_) Q_EMIT scanner_->cleanupPreferencesChanged();
}

// ---- start ----

void StorageGuardian::start() {
    if (started_) return;
    started_ = true;
    if (isPackagedApp()) {
        // notificationCenter() creates the center if there is none yet, so this stays inside the
        // installed-app check. The signal is connected to the same object that later calls return.
        connect(&notificationCenter(), &NotificationCenter::activated, this,
                &StorageGuardian::mainWindowRequested, Qt::UniqueConnection);
        // Monitoring loaded as on never went through setMonitoringEnabled(), so the request has to
        // be made here.
        if (monitoringEnabled_) requestNotificationAccess();
    }
    timer_ = new QTimer(this);
    timer_->setInterval(seams_.tickInterval);
    // Each firing starts its own tick in a later turn of the event loop; the
    // guardian is the context, so nothing fires once it is gone.
    connect(timer_, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { tick(); }, Qt::QueuedConnection);
    });
    timer_->start();
    // A timer owned by the guardian rather than a suspended task: a guardian
    // gone before the delay ends leaves nothing waiting behind it.
    if (autoScanOnLaunch_) QTimer::singleShot(seams_.launchDelay, this, [this] { launchWork(); });
}

QCoro::Task<> StorageGuardian::launchWork() {
    // The guardian may be destroyed while the task is suspended. After each wait `self` must be
    // checked before any member is touched; the flag's destructor makes the same check for itself.
    const QPointer<StorageGuardian> self(this);
    // Holds the same flag as a tick, so the timer never evaluates alongside.
    const auto working = WorkingFlag::take(*this);
    // If a tick holds the flag, the launch analysis is given up, not postponed. Otherwise
    // `working` lives in the coroutine frame and keeps ticks out until evaluate() has ended too.
    if (!working) co_return;
    co_await scanNow();
    if (!self) co_return;
    co_await evaluate();
}

void StorageGuardian::requestNotificationAccess() {
    if (!isPackagedApp()) return;
    const QPointer<StorageGuardian> self(this);
    // The answer comes later, perhaps after the guardian is gone, so the callback holds a weak
    // pointer instead of `this`. A later grant clears an earlier denial.
    notificationCenter().requestAuthorization([self](bool granted) {
        if (self) self->setNotificationsDenied(!granted);
    });
}

NotificationCenter& StorageGuardian::notificationCenter() {
    if (!seams_.notifications) seams_.notifications = std::make_shared<DBusNotificationCenter>();
    return *seams_.notifications;
}

bool StorageGuardian::isPackagedApp() const { return seams_.isPackagedApp(); }

bool StorageGuardian::runsFromInstalledPrefix(const std::string& executable) {
    // The empty test must come first, since front() is undefined on an empty string. A relative
    // path is refused because it does not say which prefix it belongs to.
    if (executable.empty() || executable.front() != '/') return false;
    const std::string program = platform::standardizePath(executable);
    const std::string bin = platform::parentPath(program);
    if (platform::lastPathComponent(program) != "tidvane" || platform::lastPathComponent(bin) != "bin") {
        return false;
    }
    // Reached only when both names fit, so other programs cost no file read. "/usr/bin/tidvane"
    // looks for the bundle information of "/usr"; "/work/build/tidvane" already failed because its
    // folder is not "bin".
    return UpdateVerifier::readBundleInfo(platform::parentPath(bin)).has_value();
}

// ---- never-clean list ----

void StorageGuardian::protect(const std::string& folder) {
    // Starts from the stored list and not from excludedPaths_, so an entry saved elsewhere since
    // the last read is not overwritten.
    std::vector<std::string> paths = CleanupPreferences::excludedPaths();
    paths.push_back(platform::standardizePath(folder));
    CleanupPreferences::setExcludedPaths(paths);
    // Publishes what the preferences return after the write, not the list handed to them, so the
    // property shows what is really kept.
    setExcludedPaths(CleanupPreferences::excludedPaths());
    cleanupPreferencesChanged();
}

void StorageGuardian::unprotect(const std::string& path) {
    std::vector<std::string> paths = CleanupPreferences::excludedPaths();
    // Removes duplicates as well. The text is not standardized as in protect(), so callers should
    // pass an entry just as excludedPaths lists it: "/data/x/" does not remove "/data/x".
    std::erase(paths, path);
    CleanupPreferences::setExcludedPaths(paths);
    setExcludedPaths(CleanupPreferences::excludedPaths());
    cleanupPreferencesChanged();
}

// ---- login item ----

LoginItem& StorageGuardian::loginItem() {
    if (!seams_.loginItem) {
        seams_.loginItem =
            std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::forRunningProgram());
    }
    return *seams_.loginItem;
}

bool StorageGuardian::launchAtLogin() const {
    // A build tree's run may find the entry an installed copy wrote: that
    // entry starts the other program, not this one.
    if (!isPackagedApp()) return false;
    if (seams_.loginItem) return seams_.loginItem->isEnabled();
    // A const method cannot fill the seam as loginItem() does, so it asks a temporary entry and
    // keeps nothing.
    return XdgAutostartLoginItem::forRunningProgram().isEnabled();
}

void StorageGuardian::setLaunchAtLogin(bool enabled) {
    if (!isPackagedApp()) {
        setLoginItemMessage(std::string(loginItemUnavailable));
        return;
    }
    try {
        loginItem().setEnabled(enabled);
        // Clears the message an earlier failed attempt may have left.
        setLoginItemMessage(std::nullopt);
    } catch (const std::exception& error) {
        setLoginItemMessage(std::string(loginItemFailed) + error.what());
    }
    // Sent after a failure too: a switch that already moved then reads launchAtLogin() again and
    // returns to the real state.
    Q_EMIT launchAtLoginChanged();
}

}  // namespace tidvane
