// JournalReader over arbitrary bytes, read in slices of varying size; every
// line decodes alike through the fast scanner and through a JSON document,
// and every line that decodes encodes back to a line that decodes to it.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "readcore/read_journal.h"

namespace {

int journalFile() {
    static const int fd = memfd_create("journal", 0);
    return fd;
}

void checkLineRoundTrip(std::string_view line) {
    using namespace tidvane;
    auto event = decodeEventLine(line);
    // The fast scanner and the JSON document must read every line alike.
    auto document = decodeEventLineAsDocument(line);
    if (event.has_value() != document.has_value() || (event && !(*event == *document))) std::abort();
    if (!event) return;
    std::string encoded = encodeEventLine(*event);
    if (encoded.back() != '\n') std::abort();
    encoded.pop_back();
    auto again = decodeEventLine(encoded);
    if (!again || !(*again == *event)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = journalFile();
    if (fd < 0 || size == 0) return 0;
    // The first byte picks the slice size, so torn lines meet every split.
    const std::int64_t slice = data[0] % 64 == 0 ? INT64_MAX : data[0] % 64;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    tidvane::JournalReader reader;
    while (!reader.update(path, slice)) {
    }
    std::size_t start = 0;
    for (std::size_t feed = bytes.find('\n'); feed != std::string_view::npos; feed = bytes.find('\n', start)) {
        checkLineRoundTrip(bytes.substr(start, feed - start));
        start = feed + 1;
    }
    (void)reader.state().pending("/");
    return 0;
}
