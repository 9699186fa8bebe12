/*
 * Makes, reads and prints 16-byte identifiers. A new one takes its bytes from a pool kept per
 * thread, which is refilled from the kernel's random source once used up, and then has its version
 * and variant bits forced. Parsing and printing share one hyphen layout, so what text() writes
 * parses back to the same bytes.
 */
#include "platform/uuid.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "platform/platform_error.h"

namespace tidvane::platform {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Byte offsets after which the text form carries a hyphen (8-4-4-4-12).
constexpr bool hyphenAfter(std::size_t byteIndex) {
    return byteIndex == 3 || byteIndex == 5 || byteIndex == 7 || byteIndex == 9;
}

void fillFromSystem(std::uint8_t* bytes, std::size_t size) {
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked for when a signal cuts a large request short, so
    // the loop carries on from what it already has.
    while (filled < size) {
        ssize_t got = getrandom(bytes + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw PlatformError(errno, "getrandom", {});
        }
        filled += static_cast<std::size_t>(got);
    }
}

// The system's random bytes, fetched 256 identifiers at a time: a duplicate
// search names hundreds of thousands of copies, and one system call each
// was most of its grouping time. Each byte is used once.
void fillRandom(std::array<std::uint8_t, 16>& bytes) {
    constexpr std::size_t poolSize = 16 * 256;
    thread_local std::array<std::uint8_t, poolSize> pool{};
    // Starting at the pool's end makes a thread's first call fill the pool before reading it. If
    // that fill throws, the value stays there and the next call tries again.
    thread_local std::size_t used = poolSize;
    if (used == poolSize) {
        fillFromSystem(pool.data(), poolSize);
        used = 0;
    }
    std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), bytes.size(), bytes.begin());
    std::fill_n(pool.begin() + static_cast<std::ptrdiff_t>(used), bytes.size(), std::uint8_t{0});
    used += bytes.size();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Uuid::Uuid() {
    fillRandom(bytes_);
    // Only the high half of the byte is replaced: 0xAB becomes 0x4B.
    bytes_[6] = static_cast<std::uint8_t>((bytes_[6] & 0x0F) | 0x40);  // version 4
    bytes_[8] = static_cast<std::uint8_t>((bytes_[8] & 0x3F) | 0x80);  // RFC 4122 variant
}

Uuid Uuid::fromBytes(const std::array<std::uint8_t, 16>& bytes) {
    // The Raw constructor skips the random draw that the default one makes.
    Uuid uuid{Raw{}};
    uuid.bytes_ = bytes;
    return uuid;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The length check keeps these reads in range: 32 digits and 4 hyphens are exactly 36
        // characters.
        int high = hexValue(text[pos]);
        int low = hexValue(text[pos + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        pos += 2;
        if (hyphenAfter(i)) {
            if (text[pos] != '-') return std::nullopt;
            ++pos;
        }
    }
    return fromBytes(bytes);
}

std::string Uuid::text() const {
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        out.push_back(kHexDigits[bytes_[i] >> 4]);
        out.push_back(kHexDigits[bytes_[i] & 0x0F]);
        if (hyphenAfter(i)) out.push_back('-');
    }
    return out;
}

}  // namespace tidvane::platform
