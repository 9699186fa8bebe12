#include "services/scanner/unfinished_read.h"

#include <array>
#include <string_view>

#include "readclient/read_texts.h"

namespace tidvane {

namespace {

// Whether `issue` is the one a read left with pending locations writes. Its
// text is cut around a path that cannot occur in one, so the wording stays
// in one place. Other partial reads (one location without a result, a
// selective read) are not about the read stopping short.
bool isPendingRead(std::string_view issue) {
    static const std::string shape = texts::partialRead(std::string(1, '\0'));
    static const std::string_view head = std::string_view(shape).substr(0, shape.find('\0'));
    static const std::string_view tail = std::string_view(shape).substr(shape.find('\0') + 1);
    return issue.size() > head.size() + tail.size() && issue.starts_with(head) && issue.ends_with(tail);
}

}  // namespace

std::optional<std::string> unfinishedReadIssue(const StorageReport& report) {
    const std::array<std::string_view, 5> beginnings{texts::workerMissing, texts::startFailurePrefix,
                                                     texts::workerFailedPrefix, texts::workerStillEnding,
                                                     texts::sessionRefused};
    for (const std::string& issue : report.issues) {
        if (isPendingRead(issue)) return issue;
        for (const std::string_view beginning : beginnings) {
            if (std::string_view(issue).starts_with(beginning)) return issue;
        }
    }
    return std::nullopt;
}

}  // namespace tidvane
