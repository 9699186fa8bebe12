#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidvane::platform {

// A random (version 4) UUID. Its text form is always upper case, as stored
// records and folder names expect.
class Uuid {
public:
    Uuid();  // a new random UUID
    static std::optional<Uuid> parse(std::string_view text);  // accepts either case
    static Uuid fromBytes(const std::array<std::uint8_t, 16>& bytes);

    std::string text() const;  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    struct Raw {};
    explicit Uuid(Raw) {}
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace tidvane::platform
