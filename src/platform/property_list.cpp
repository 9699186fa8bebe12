#include "platform/property_list.h"

#include <plist/plist.h>

#include <limits>

#include "platform/file_ops.h"

namespace tidvane::platform {

namespace {

plist_t asPlist(void* node) { return static_cast<plist_t>(node); }

bool hasType(void* node, plist_type type) {
    return node != nullptr && plist_get_node_type(asPlist(node)) == type;
}

}  // namespace

bool PropertyListNode::isDictionary() const { return hasType(node_, PLIST_DICT); }

bool PropertyListNode::isArray() const { return hasType(node_, PLIST_ARRAY); }

std::size_t PropertyListNode::size() const {
    if (isDictionary()) return plist_dict_get_size(asPlist(node_));
    if (isArray()) return plist_array_get_size(asPlist(node_));
    return 0;
}

std::optional<std::string> PropertyListNode::string() const {
    if (!hasType(node_, PLIST_STRING)) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(asPlist(node_), &length);
    if (text == nullptr) return std::string();
    return std::string(text, length);
}

std::optional<bool> PropertyListNode::boolean() const {
    if (!hasType(node_, PLIST_BOOLEAN)) return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(asPlist(node_), &value);
    return value != 0;
}

std::optional<std::int64_t> PropertyListNode::integer() const {
    if (!hasType(node_, PLIST_UINT)) return std::nullopt;
    // libplist keeps every integer in one unsigned node; a negative value
    // comes back as its two's-complement bits, which the cast restores.
    std::uint64_t value = 0;
    plist_get_uint_val(asPlist(node_), &value);
    return static_cast<std::int64_t>(value);
}

PropertyListNode PropertyListNode::operator[](const char* key) const {
    if (!isDictionary()) return {};
    return PropertyListNode(plist_dict_get_item(asPlist(node_), key));
}

std::vector<PropertyListNode> PropertyListNode::items() const {
    std::vector<PropertyListNode> result;
    if (!isArray()) return result;
    const std::uint32_t count = plist_array_get_size(asPlist(node_));
    result.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        result.push_back(PropertyListNode(plist_array_get_item(asPlist(node_), i)));
    }
    return result;
}

std::optional<std::vector<std::string>> PropertyListNode::strings() const {
    if (!isArray()) return std::nullopt;
    std::vector<std::string> result;
    for (const PropertyListNode& item : items()) {
        auto text = item.string();
        if (!text) return std::nullopt;
        result.push_back(std::move(*text));
    }
    return result;
}

void PropertyList::Free::operator()(void* node) const { plist_free(asPlist(node)); }

std::optional<PropertyList> PropertyList::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
    if (parsed == nullptr) return std::nullopt;
    return PropertyList(parsed);
}

std::optional<PropertyList> PropertyList::readFile(const std::string& path, std::size_t maxBytes) {
    const auto bytes = readRegularFile(path, maxBytes);
    if (!bytes) return std::nullopt;
    return parse(*bytes);
}

}  // namespace tidvane::platform
