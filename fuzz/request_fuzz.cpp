// Request decoding over arbitrary bytes: it either refuses them with
// platform::JsonDecodingError or gives a request that survives encoding and decoding.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json_fields.h"
#include "readcore/read_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tidvane;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadRequest request;
    try {
        request = decodeReadRequest(bytes);
    } catch (const platform::JsonDecodingError&) {
        return 0;
    }
    // JSON has no infinity: a number too large for a double cannot be written back.
    const bool finite = std::isfinite(request.seconds) && (!request.rootSeconds || std::isfinite(*request.rootSeconds));
    if (finite && decodeReadRequest(encodeReadRequest(request)) != request) std::abort();
    return 0;
}
