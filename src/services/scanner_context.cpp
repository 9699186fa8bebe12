/*
 * Completes a scanner context on a copy: a value the caller supplied is kept, and five that may be
 * unset fall back to the platform's own.
 */
#include "services/scanner_context.h"

#include "platform/paths.h"
#include "safety/safety_guard.h"

namespace tidvane {

ScannerContext ScannerContext::resolved() const {
    ScannerContext context = *this;
    if (!context.defaults) context.defaults = platform::UserDefaults::standard();
    if (context.applicationSupport.empty()) context.applicationSupport = platform::applicationSupportDirectory();
    if (!context.now) context.now = platform::now;
    // Monotonic, unlike a wall clock: setting the system time cannot make a measured interval
    // negative.
    if (!context.uptime) context.uptime = [] { return std::chrono::steady_clock::now(); };
    if (!context.fullDiskAccess) context.fullDiskAccess = SafetyGuard::hasFullDiskAccess;
    return context;
}

}  // namespace tidvane
