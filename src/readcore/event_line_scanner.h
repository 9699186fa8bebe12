#pragma once

// Reads journal lines in exactly the shape appendEventLine writes (keys in
// its order, no white space, strings without escapes), which is nearly every
// line a journal holds, without building a JSON document. Anything else is
// left to the general decoder, so the scanner only ever has to say "not
// mine": it accepts a line only when the general decoder would read it as
// the same event.

#include <optional>
#include <string_view>

#include "readcore/read_journal.h"

namespace tidvane {

std::optional<ReadEvent> scanCanonicalEventLine(std::string_view line);

}  // namespace tidvane
