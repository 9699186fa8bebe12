#pragma once

#include <stdexcept>
#include <string>

#include "platform/file_ops.h"

namespace tidvane {

// The output file a request names could not be opened as one.
class OutputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Opens the output file a request names (the journal or the summary stream),
// creating it owner-only (0600) when missing. The request comes from outside
// the worker, so the file is never reached through a link in its last
// component and must be a regular file: a FIFO would hold the worker forever,
// a device would feed it without end, a link would have some other file
// appended to and cut. `access` is O_WRONLY or O_RDWR, plus O_APPEND if
// wanted; `what` names the file in the message. Throws OutputFileError.
platform::UniqueFd openOutputFile(const std::string& path, int access, const std::string& what);

}  // namespace tidvane
