/*
 * Derives lists and texts from the findings of one report: rows for cleaning, the developer group,
 * the outermost locations and a coverage label. The methods leave the report unchanged and return
 * new values, except the lookup by path, which returns a pointer into the report's own list. The
 * list of locations first indexes which folders have measured content below them, then filters the
 * findings with that index and leaves the nesting to the shared path helper.
 */
#include "model/storage_report.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "platform/paths.h"

namespace tidvane {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDockerTypeNames{{
    {"Images", "Imagens"},
    {"Containers", "Containers"},
    {"Local Volumes", "Volumes locais"},
    {"Build Cache", "Cache de builds"},
}};

// Whether some complete, non-empty measurement lies strictly inside a folder:
// an incomplete folder then gives way to what was measured inside it.
class MeasuredInside {
public:
    explicit MeasuredInside(const std::vector<StorageFinding>& findings) {
        canonical_.reserve(findings.size());
        for (const auto& finding : findings) {
            if (!finding.measurement.complete || finding.measurement.allocatedBytes <= 0) continue;
            canonical_.push_back(path_nesting::canonicalForm(finding.url));
        }
        // Views are taken only now that `canonical_` no longer grows.
        for (const std::string& path : canonical_) {
            if (path != "/" && path.starts_with('/')) holdsBelowRoot_ = true;
            // Stores each proper ancestor: "/a/b/c" adds "", "/a" and "/a/b" but not itself, so a
            // folder does not count as lying inside itself.
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1)) {
                folders_.insert(std::string_view(path).substr(0, slash));
            }
        }
    }

    bool holdsSomethingInside(std::string_view path) const {
        const std::string canonical = path_nesting::canonicalForm(path);
        // The loop stores the root as an empty text, not as "/", so a search in the set would miss
        // it; the flag answers instead.
        if (canonical == "/") return holdsBelowRoot_;
        return folders_.contains(canonical);
    }

private:
    std::vector<std::string> canonical_;
    // Views into the strings of canonical_, which must stay unchanged as long as this set is used.
    std::unordered_set<std::string_view> folders_;
    bool holdsBelowRoot_ = false;
};

std::string currentHome() {
    try {
        return platform::homeDirectory();
    } catch (const platform::PlatformError&) {
        return {};  // no home folder: only the rules that need none can group a finding
    }
}

}  // namespace

std::string DockerStorageRow::displayName() const {
    for (const auto& [dockerType, name] : kDockerTypeNames) {
        if (type == dockerType) return std::string(name);
    }
    return type;
}

std::vector<JunkItem> StorageReport::junkItems() const {
    std::vector<JunkItem> items;
    for (const auto& finding : findings) {
        if (!finding.category) continue;
        std::string note(title(finding.disposition));
        note += ": ";
        note += finding.reason;
        // The id is made anew here, so rows from two calls cannot be matched by it.
        items.emplace_back(platform::Uuid(), finding.url, finding.title, *finding.category,
                           finding.measurement.allocatedBytes,
                           finding.disposition == StorageDisposition::inUse, std::move(note), false,
                           allowsSelection(finding.disposition), finding.sharedBlocks, finding.identity);
    }
    return items;
}

std::vector<StorageFinding> StorageReport::developerJunk() const { return developerJunk(currentHome()); }

std::vector<StorageFinding> StorageReport::developerJunk(std::string_view home) const {
    std::vector<StorageFinding> grouped;
    // Keeps a finding when the classifier names a group for it; the group itself is dropped.
    std::copy_if(
        findings.begin(), findings.end(), std::back_inserter(grouped),
        [home](const StorageFinding& finding) { return classifyDeveloperJunk(finding, home).has_value(); });
    return grouped;
}

// Compares the text exactly, with no canonical form, and the first of equal paths wins. The
// pointer is good only until the findings vector changes or is destroyed.
const StorageFinding* StorageReport::findingAt(const std::string& url) const {
    const auto found =
        std::find_if(findings.begin(), findings.end(), [&](const StorageFinding& finding) { return finding.url == url; });
    return found == findings.end() ? nullptr : &*found;
}

std::vector<StorageFinding> StorageReport::largestLocations() const {
    const MeasuredInside measuredInside(findings);
    std::vector<const StorageFinding*> candidates;
    for (const auto& finding : findings) {
        // Shared blocks can neither be listed nor hide what lies inside them.
        if (finding.sharedBlocks) continue;
        // With an incomplete "/a" and a complete "/a/b" of 5 bytes, "/a" is left out here;
        // otherwise it would be the outermost of the two and hide the measured "/a/b".
        if (finding.measurement.complete || !measuredInside.holdsSomethingInside(finding.url)) {
            candidates.push_back(&finding);
        }
    }
    std::vector<StorageFinding> largest;
    for (const StorageFinding* finding : path_nesting::outermost(candidates)) largest.push_back(*finding);
    return largest;
}

std::string StorageReport::coverageLabel() const {
    if (issues.empty()) return "Locais conhecidos analisados";
    // The plural stays for every count, one included.
    return "Cobertura parcial · " + std::to_string(issues.size()) + (issues.size() == 1 ? " aviso" : " avisos");
}

}  // namespace tidvane
