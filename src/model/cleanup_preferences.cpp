#include "model/cleanup_preferences.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/file_url.h"
#include "platform/unicode.h"
#include "platform/user_defaults.h"

namespace tidvane {
namespace {

constexpr int kDefaultIdleDays = 30;

// One lock guards the caches and every store access made from here. The
// store's own lock is the only one ever taken inside it. The caches belong to
// the store they were read from: when UserDefaults::standard() is replaced,
// the next access reads the new store afresh. The store is held, so its
// address cannot be reused by the next one.
struct State {
    std::mutex lock;
    std::shared_ptr<platform::UserDefaults> store;
    std::optional<int> cachedIdleDays;
    // Shared so that isExcluded, asked once per finding, reads it without a copy.
    std::shared_ptr<const std::vector<std::string>> cachedExcluded;

    // Called with `lock` held.
    platform::UserDefaults& defaults() {
        auto current = platform::UserDefaults::standard();
        if (current != store) {
            store = std::move(current);
            cachedIdleDays.reset();
            cachedExcluded.reset();
        }
        return *store;
    }
};

State& state() {
    static State instance;
    return instance;
}

int validIdleDays(std::int64_t days) {
    const auto& options = CleanupPreferences::idleDayOptions;
    bool known = std::find(options.begin(), options.end(), days) != options.end();
    return known ? static_cast<int>(days) : kDefaultIdleDays;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::vector<std::string> normalized(const std::vector<std::string>& paths) {
    std::vector<std::string> standardized;
    for (const auto& path : paths) {
        if (isAbsolute(path)) standardized.push_back(platform::standardizePath(path));
    }
    // Parents are shorter than anything inside them, so they are met first.
    std::stable_sort(standardized.begin(), standardized.end(),
                     [](const std::string& a, const std::string& b) { return a.size() < b.size(); });

    std::vector<std::string> kept;
    for (auto& path : standardized) {
        if (path == "/") continue;
        bool covered = std::any_of(kept.begin(), kept.end(), [&](const std::string& folder) {
            return platform::pathContains(folder, path);
        });
        if (!covered) kept.push_back(std::move(path));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
        return platform::toNfc(a) < platform::toNfc(b);
    });
    return kept;
}

// Entries written by anything else are standardized too, so "/x/" protects "/x"
// and what lies inside it: the containment test compares text alone.
std::vector<std::string> readExcluded(const platform::UserDefaults& store) {
    std::vector<std::string> paths;
    auto stored = store.stringArray(std::string(CleanupPreferences::excludedPathsKey));
    if (!stored) return paths;
    for (const auto& path : *stored) {
        if (isAbsolute(path)) paths.push_back(platform::standardizePath(path));
    }
    return paths;
}

std::shared_ptr<const std::vector<std::string>> excludedSnapshot() {
    State& s = state();
    std::lock_guard guard(s.lock);
    const platform::UserDefaults& store = s.defaults();
    if (!s.cachedExcluded) {
        s.cachedExcluded = std::make_shared<const std::vector<std::string>>(readExcluded(store));
    }
    return s.cachedExcluded;
}

}  // namespace

int CleanupPreferences::idleDays() {
    State& s = state();
    std::lock_guard guard(s.lock);
    const platform::UserDefaults& store = s.defaults();
    if (!s.cachedIdleDays) {
        s.cachedIdleDays = validIdleDays(store.integerValue(std::string(idleDaysKey)).value_or(0));
    }
    return *s.cachedIdleDays;
}

void CleanupPreferences::setIdleDays(int days) {
    int value = validIdleDays(days);
    State& s = state();
    std::lock_guard guard(s.lock);
    s.defaults().set(std::string(idleDaysKey), std::int64_t{value});
    s.cachedIdleDays = value;
}

std::vector<std::string> CleanupPreferences::excludedPaths() { return *excludedSnapshot(); }

void CleanupPreferences::setExcludedPaths(const std::vector<std::string>& paths) {
    std::vector<std::string> value = normalized(paths);
    State& s = state();
    std::lock_guard guard(s.lock);
    s.defaults().set(std::string(excludedPathsKey), value);
    s.cachedExcluded = std::make_shared<const std::vector<std::string>>(std::move(value));
}

bool CleanupPreferences::isExcluded(std::string_view path) {
    auto excluded = excludedSnapshot();
    if (excluded->empty()) return false;
    std::string standardized = platform::standardizePath(path);
    return std::any_of(excluded->begin(), excluded->end(), [&](const std::string& folder) {
        return platform::pathContains(folder, standardized);
    });
}

std::optional<std::string> CleanupPreferences::excludedFolderInside(std::string_view path) {
    auto excluded = excludedSnapshot();
    if (excluded->empty()) return std::nullopt;
    std::string standardized = platform::standardizePath(path);
    for (const std::string& folder : *excluded) {
        if (folder != standardized && platform::pathContains(standardized, folder)) return folder;
    }
    return std::nullopt;
}

}  // namespace tidvane
