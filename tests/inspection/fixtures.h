/*
 * Gives the inspection tests their common helpers: recorded files read as raw bytes, a ready-made
 * successful result, and printers for failed comparisons. GoogleTest finds a PrintTo overload by
 * argument-dependent lookup, so the printers stand in tidvane beside the types they take, not in
 * tidvane::test with the helpers.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <ostream>

#include "inspection/file_usage_snapshot.h"
#include "inspection/inspection_command.h"
#include "inspection/usage_readings.h"

namespace tidvane::test {

inline std::string fixturePath(const std::string& name) {
    return std::string(TIDVANE_SOURCE_DIR) + "/tests/inspection/fixtures/" + name;
}

inline std::string fixture(const std::string& name) {
    std::ifstream in(fixturePath(name), std::ios::binary);
    // Throws so that a test with a missing file fails by that file's name and does not go on with
    // empty text.
    if (!in) throw std::runtime_error("missing fixture " + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A tool's answer that ended by itself with status 0.
inline InspectionCommandResult answered(std::string output, std::string error = {}) {
    return {.output = std::move(output), .error = std::move(error), .exitCode = 0, .timedOut = false};
}

}  // namespace tidvane::test

// Readable failure messages for the records under test.
namespace tidvane {

// An absent owner prints without quotes, so it cannot be mistaken for an owner whose name is
// empty.
inline void PrintTo(const BlockerDetail& detail, std::ostream* out) {
    *out << "{\"" << detail.reason << "\", " << (detail.owner ? "\"" + *detail.owner + "\"" : "no owner") << "}";
}

// Each stream is cut to its first 80 bytes, while the full output size is still given, so a very
// large capture does not flood the message.
inline void PrintTo(const InspectionCommandResult& result, std::ostream* out) {
    *out << "{output " << result.output.size() << " bytes \"" << result.output.substr(0, 80) << "\", error \""
         << result.error.substr(0, 80) << "\", exitCode " << result.exitCode << ", timedOut " << result.timedOut << "}";
}

inline void PrintTo(const OpenFile& file, std::ostream* out) { *out << "{" << file.path << ", " << file.command << "}"; }

inline void PrintTo(const MountedImage& image, std::ostream* out) {
    *out << "{" << image.imagePath << " at";
    for (const auto& mountPoint : image.mountPoints) *out << " " << mountPoint;
    *out << "}";
}

}  // namespace tidvane
