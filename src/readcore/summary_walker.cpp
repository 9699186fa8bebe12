#include "readcore/summary_walker.h"

#include <stdexcept>

namespace tidvane {

// Placeholder until the summary walk lands.
std::shared_ptr<SummaryWalker> SummaryWalker::create(std::vector<std::string>, std::set<std::string>, double,
                                                     double, std::int64_t) {
    return std::make_shared<SummaryWalker>();
}

void SummaryWalker::run(const std::string&, std::int64_t) {
    throw std::runtime_error("summary mode is not available yet");
}

}  // namespace tidvane
