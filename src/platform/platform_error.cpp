/*
 * Builds the error's text before storing it beside the errno and path.
 */
#include "platform/platform_error.h"

namespace tidvane::platform {

PlatformError::PlatformError(std::string description, int error, std::string path)
    : std::system_error(error, std::generic_category()), description_(std::move(description)), path_(std::move(path)) {}

PlatformError::PlatformError(int error, const std::string& context, std::string path)
    : PlatformError(context + ": " + std::generic_category().message(error), error, std::move(path)) {}

PlatformError PlatformError::ofPath(int error, std::string path) {
    // The copy is needed: context is taken by reference, so passing path itself would read a
    // string already moved from.
    const std::string context = path;
    return PlatformError(error, context, std::move(path));
}

}  // namespace tidvane::platform
