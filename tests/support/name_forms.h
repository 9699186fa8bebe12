#pragma once

#include <string>

namespace tidvane::test {

// One name in the two forms a file system may hold it in: "é" precomposed,
// and "e" followed by a combining acute accent. Equal once normalised,
// different as bytes.
inline const std::string kComposed = "Caf\xC3\xA9";
inline const std::string kDecomposed = "Cafe\xCC\x81";

}  // namespace tidvane::test
