#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tidvane {

// Measures a list of targets on several threads and writes the summary stream.
// Shared because walker threads may outlive run().
class SummaryWalker : public std::enable_shared_from_this<SummaryWalker> {
public:
    static std::shared_ptr<SummaryWalker> create(std::vector<std::string> targets,
                                                 std::set<std::string> sensitiveNames,
                                                 double secondsPerTarget, double totalSeconds,
                                                 std::int64_t maxEntries);
    // Throws std::system_error when the stream file cannot be created or written.
    void run(const std::string& output, std::int64_t threads);
};

}  // namespace tidvane
