/*
 * Chooses one finding per path in a first pass and writes the choices out in a second, because a
 * later finding can still replace the carrier of earlier ones.
 */
#include "model/path_carriers.h"

#include <string_view>
#include <unordered_map>

#include "model/finding_presentation.h"

namespace tidvane {

std::vector<std::size_t> pathCarriers(std::span<const StorageFinding> findings) {
    std::unordered_map<std::string_view, std::size_t> carrier;
    std::vector<bool> reviewable(findings.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
        reviewable[i] = isReviewable(findings[i]);
        auto [entry, first] = carrier.try_emplace(findings[i].url, i);
        // Replaced at most once per path: for reviewable, blocked, blocked at 0, 1, 2 the carrier
        // moves to 1 and stays.
        if (!first && !reviewable[i] && reviewable[entry->second]) entry->second = i;
    }
    std::vector<std::size_t> result;
    result.reserve(findings.size());
    for (const auto& finding : findings) result.push_back(carrier.at(finding.url));
    return result;
}

}  // namespace tidvane
