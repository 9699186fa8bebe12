#pragma once

// Helpers for the model's enumerations: each enumeration keeps its texts in
// one table of rows, one row per case in declaration order, so a case's row is
// found by index and parsing walks the same table.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tidvane::enum_table {

// True when row i describes the case whose underlying value is i.
template <class Row, std::size_t N>
constexpr bool inDeclarationOrder(const std::array<Row, N>& rows) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(rows[i].value) != i) return false;
    }
    return true;
}

template <class Row, std::size_t N>
constexpr const Row& rowOf(const std::array<Row, N>& rows, decltype(Row::value) value) {
    return rows[static_cast<std::size_t>(value)];
}

template <class Row, std::size_t N>
constexpr auto casesOf(const std::array<Row, N>& rows) {
    std::array<decltype(Row::value), N> cases{};
    for (std::size_t i = 0; i < N; ++i) cases[i] = rows[i].value;
    return cases;
}

// The case whose text in `field` equals `text` exactly (no case folding).
template <class Row, std::size_t N>
constexpr std::optional<decltype(Row::value)> parse(const std::array<Row, N>& rows,
                                                    std::string_view Row::*field, std::string_view text) {
    for (const Row& row : rows) {
        if (row.*field == text) return row.value;
    }
    return std::nullopt;
}

}  // namespace tidvane::enum_table
