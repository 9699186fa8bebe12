#pragma once

// A scanner service on a temporary data folder and private temporary root, an
// in-memory defaults store, a fixed wall clock and an access probe that says
// yes: what every test of the services starts from. Calling makeService()
// again builds a new service on the same store, as a relaunch of the app does.
//
// Its home is the HOME of the moment the fixture is made (a test's UserHome,
// say), named in the context: left empty, the service would take the safety
// gate's home, which is fixed for the life of the process by whichever test
// asked first.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/date.h"
#include "platform/file_url.h"
#include "platform/paths.h"
#include "platform/user_defaults.h"
#include "services/scanner/disk_scanner_service.h"
#include "services/support/held_work.h"
#include "support/temp_dir.h"

namespace tidvane::test {

// 2026-12-22 09:00:00 UTC, as seconds since 2001-01-01.
inline platform::Date fixedNow() { return platform::fromReferenceSeconds(819622800.0); }

inline std::string bytesText(const platform::UserDefaults::Data& data) {
    return std::string(data.begin(), data.end());
}

inline platform::UserDefaults::Data dataOf(const std::string& text) {
    return platform::UserDefaults::Data(text.begin(), text.end());
}

// The url of each item, in their order.
template <class Item>
std::vector<std::string> urlsOf(const std::vector<Item>& items) {
    std::vector<std::string> urls;
    for (const auto& item : items) urls.push_back(item.url);
    return urls;
}

class ServiceFixture {
public:
    ServiceFixture() {
        context.defaults = defaults;
        context.home = platform::standardizePath(platform::homeDirectory());
        context.applicationSupport = dataFolder / "Tidvane";
        context.temporaryRoot = temporaryRoot.path();
        context.now = [this] { return now; };
        context.fullDiskAccess = [] { return true; };
        context.beforeBlockingWork = held.seam();
    }

    ~ServiceFixture() = default;
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    std::unique_ptr<DiskScannerService> makeService() {
        return std::make_unique<DiskScannerService>(context);
    }

    HeldWork held;  // the service's blocking work, held back while a test reads what runs
    TempDir dataFolder;
    TempDir temporaryRoot;
    std::shared_ptr<platform::UserDefaults> defaults = std::make_shared<platform::InMemoryUserDefaults>();
    platform::Date now = fixedNow();
    ScannerContext context;
};

}  // namespace tidvane::test
