/*
 * Reads typed values out of a parsed JSON object and turns each mismatch into a JsonDecodingError.
 * The required readers fetch through require(), which throws on a missing or null key, and the
 * optional ones through find(), which returns null for both; the two groups share the same
 * converters, so a present value meets the same type rules either way. numberAsInt64 stands apart:
 * it takes a bare value, clamps instead of throwing, and reports a non-number as nothing.
 */
#include "platform/json_fields.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace tidvane::platform::json_fields {
namespace {

using nlohmann::json;

// Being noreturn lets wholeNumber end in a call to it without returning a value.
[[noreturn]] void fail(const char* key, const char* problem) {
    throw JsonDecodingError(std::string("Valor inválido para a chave \"") + key + "\": " + problem + ".");
}

// The reference points into `object`, which must outlive it. On a value that is not an object, the
// library's find returns end(), so the error speaks of a missing key; calling requireObject first
// gives the clearer message.
const json& require(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end()) {
        throw JsonDecodingError(std::string("A chave \"") + key + "\" está ausente.");
    }
    if (found->is_null()) fail(key, "nulo");
    return *found;
}

// Missing and null both mean absent.
const json* find(const json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

template <typename Integer>
Integer wholeNumber(const json& value, const char* key) {
    // The library counts unsigned values as integers too, so both tests are needed to single out
    // the signed ones. The cast needs no upper check because this file uses the template only with
    // 64-bit types.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        auto number = value.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<Integer>) {
            if (number < 0) fail(key, "número negativo");
        }
        return static_cast<Integer>(number);
    }
    if (value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        // Matters for the signed type: 9223372036854775808 is one above its maximum and fails. For
        // std::uint64_t the test cannot be true.
        if (number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max())) {
            fail(key, "número fora do intervalo");
        }
        return static_cast<Integer>(number);
    }
    if (value.is_number_float()) {
        // A float that holds a whole number in range (10.0) is that number; 10.5 is not.
        double number = value.get<double>();
        // A NaN differs from itself and fails here, while an infinity passes and is caught by the
        // range check.
        if (std::trunc(number) != number) fail(key, "número fracionário");
        // Range as doubles, which hold these powers of two exactly: [-2^63, 2^63) or [0, 2^64).
        constexpr double low = std::is_unsigned_v<Integer> ? 0.0 : -9223372036854775808.0;
        constexpr double high = std::is_unsigned_v<Integer> ? 18446744073709551616.0 : 9223372036854775808.0;
        // The upper end is exclusive because the largest 64-bit integers round up to these powers
        // of two as doubles, and casting such a value would be undefined. For the unsigned type,
        // -1.0 fails here as out of range, whereas the integer -1 is reported as negative.
        if (!(number >= low && number < high)) fail(key, "número fora do intervalo");
        return static_cast<Integer>(number);
    }
    fail(key, "esperava-se um número inteiro");
}

// One item that is not a string fails the whole list, with a message naming the key but not the
// item. An empty array is a valid, empty list.
std::vector<std::string> stringList(const json& value, const char* key) {
    if (!value.is_array()) fail(key, "esperava-se uma lista de textos");
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const auto& item : value) {
        if (!item.is_string()) fail(key, "esperava-se uma lista de textos");
        list.push_back(item.get<std::string>());
    }
    return list;
}

std::string string(const json& value, const char* key) {
    if (!value.is_string()) fail(key, "esperava-se um texto");
    return value.get<std::string>();
}

// Integers are accepted and converted, so one beyond 2^53 may lose its last digits. Booleans are
// not numbers here.
double number(const json& value, const char* key) {
    if (!value.is_number()) fail(key, "esperava-se um número");
    return value.get<double>();
}

}  // namespace

const json& requireObject(const json& value, std::string_view what) {
    if (!value.is_object()) {
        throw JsonDecodingError("O conteúdo não é um objeto JSON de " + std::string(what) + ".");
    }
    return value;
}

std::string requireString(const json& object, const char* key) { return string(require(object, key), key); }

double requireNumber(const json& object, const char* key) { return number(require(object, key), key); }

std::int64_t requireInt64(const json& object, const char* key) {
    return wholeNumber<std::int64_t>(require(object, key), key);
}

std::uint64_t requireUInt64(const json& object, const char* key) {
    return wholeNumber<std::uint64_t>(require(object, key), key);
}

bool requireBool(const json& object, const char* key) {
    const json& value = require(object, key);
    // No conversion is made: 0, 1 and "true" all fail.
    if (!value.is_boolean()) fail(key, "esperava-se true ou false");
    return value.get<bool>();
}

std::vector<std::string> requireStringList(const json& object, const char* key) {
    return stringList(require(object, key), key);
}

// Repeated items collapse into one without an error, and the array's order is lost. The strings
// are moved out of `list`, which is not used again.
std::set<std::string> requireStringSet(const json& object, const char* key) {
    auto list = stringList(require(object, key), key);
    return {std::make_move_iterator(list.begin()), std::make_move_iterator(list.end())};
}

std::optional<std::int64_t> numberAsInt64(const json& value) {
    using Limits = std::numeric_limits<std::int64_t>;
    // Must precede the integer test, which is also true for unsigned values: there 2^63 would be
    // read as a signed number and wrap instead of stopping at the maximum.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(Limits::max()) ? Limits::max()
                                                                  : static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        // 2^63 is exact as a double; every double below it converts.
        constexpr double reach = 9223372036854775808.0;
        // Cutting comes before the range checks, so 2.9 gives 2 and -2.9 gives -2. Exactly -2^63
        // is representable and passes through to the cast.
        const double number = std::trunc(value.get<double>());
        if (number >= reach) return Limits::max();
        if (number < -reach) return Limits::min();
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Only absence gives nothing; a present value of another type still throws, so callers cannot
// mistake a malformed field for a missing one.
std::optional<std::string> optionalString(const json& object, const char* key) {
    const json* value = find(object, key);
    if (!value) return std::nullopt;
    return string(*value, key);
}

std::optional<double> optionalNumber(const json& object, const char* key) {
    const json* value = find(object, key);
    if (!value) return std::nullopt;
    return number(*value, key);
}

// Strict, unlike numberAsInt64: 10.5 or a value out of range throws instead of being cut or
// clamped.
std::optional<std::int64_t> optionalInt64(const json& object, const char* key) {
    const json* value = find(object, key);
    if (!value) return std::nullopt;
    return wholeNumber<std::int64_t>(*value, key);
}

// An empty array gives an engaged optional holding an empty list, distinct from a missing or null
// key.
std::optional<std::vector<std::string>> optionalStringList(const json& object, const char* key) {
    const json* value = find(object, key);
    if (!value) return std::nullopt;
    return stringList(*value, key);
}

}  // namespace tidvane::platform::json_fields
