#pragma once

// A small encoder for the read journal's fixed-shape lines. The walk writes
// one line per file-system object, so the lines are built straight into the
// output buffer, without a JSON document in between.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tidvane {

class JsonEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_line {

// Well-formed UTF-8, as a JSON reader accepts it: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Appends `text` as a JSON string: quoted, with '"', '\\' and the control
// characters below U+0020 escaped as JSON requires, everything else as it is.
// Throws JsonEncodingError when `text` is not valid UTF-8 (JSON text must be).
void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendInteger(std::string& out, std::uint64_t value);
void appendBool(std::string& out, bool value);

}  // namespace json_line
}  // namespace tidvane
