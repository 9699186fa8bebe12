#pragma once

// The app's one instance of each long-lived service, where the shell and the
// view models QML creates find them. The app installs the standard registry
// (useStandardAppServices) before loading any QML: each service is then made
// on its first use, exactly once, and lives until the process ends. Tests set
// their own instances with setAppServices.

#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

namespace tidvane {
class DiskScannerService;
class SystemMonitorService;
class StorageGuardian;
class SelfUpdaterService;
}  // namespace tidvane

namespace tidvane::ui {

// One service of the registry: a given instance, or one made on first use.
// Reads like the QPointer it holds (`data()`, `->`, conversion to T*).
template <class T>
class ServiceSlot {
public:
    ServiceSlot() = default;
    ServiceSlot(T* service) : state_(std::make_shared<State>()) {  // NOLINT(google-explicit-constructor)
        std::call_once(state_->once, [&] { state_->service = service; });
    }
    ServiceSlot(const QPointer<T>& service) : ServiceSlot(service.data()) {}  // NOLINT(google-explicit-constructor)
    explicit ServiceSlot(std::function<T*()> make) : state_(std::make_shared<State>()) {
        state_->make = std::move(make);
    }

    // Makes the service if this is its first use. Copies of a slot share it.
    T* data() const {
        if (!state_) return nullptr;
        std::call_once(state_->once, [this] {
            if (state_->make) state_->service = state_->make();
        });
        return state_->service.data();
    }
    operator T*() const { return data(); }  // NOLINT(google-explicit-constructor)
    T* operator->() const { return data(); }
    bool isNull() const { return data() == nullptr; }
    // Whether the service exists already, without making it.
    bool isMade() const {
        if (!state_) return false;
        return !state_->make || !state_->service.isNull();
    }

private:
    struct State {
        std::once_flag once;
        std::function<T*()> make;
        QPointer<T> service;
    };
    std::shared_ptr<State> state_;
};

struct AppServices {
    ServiceSlot<DiskScannerService> scanner;
    ServiceSlot<SystemMonitorService> monitor;
    ServiceSlot<StorageGuardian> guardian;
    ServiceSlot<SelfUpdaterService> updater;
    // False for a run that only shows the window (a picture, a first-frame
    // report): the window's start then starts no guardian and no update check.
    bool startsWork = true;
};

void setAppServices(const AppServices& services);
const AppServices& appServices();

// The app's registry: the real scanner, monitor, updater and guardian, each
// made on its first use as a child of the application object (so it is never
// released before the process ends). Making the guardian makes the scanner,
// then the monitor, first. A setting the user defaults cannot save is told
// once in the scanner's status line. `startsWork` as in AppServices.
void useStandardAppServices(bool startsWork = true);

}  // namespace tidvane::ui
