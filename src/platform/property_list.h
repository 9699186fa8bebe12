#pragma once

// Read-only access to property lists (XML or binary), the format bundles and
// launch jobs describe themselves in. Only what a reader needs: typed lookups
// that answer "absent" for a missing key and for a value of another type alike,
// so callers never have to tell the two apart.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidvane::platform {

// A view of one value inside a `PropertyList`; valid while that list lives.
// A default-constructed node is the absent value: every lookup on it is empty.
class PropertyListNode {
public:
    PropertyListNode() = default;

    bool exists() const { return node_ != nullptr; }
    bool isDictionary() const;
    bool isArray() const;
    // Entries of a dictionary or items of an array; 0 for anything else.
    std::size_t size() const;

    std::optional<std::string> string() const;
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;

    // The value under `key` of a dictionary; absent for any other node.
    PropertyListNode operator[](const char* key) const;
    std::optional<std::string> string(const char* key) const { return (*this)[key].string(); }
    std::optional<bool> boolean(const char* key) const { return (*this)[key].boolean(); }

    // The items of an array (empty for any other node).
    std::vector<PropertyListNode> items() const;
    // The items of an array when every one is a string; nothing otherwise.
    std::optional<std::vector<std::string>> strings() const;

private:
    friend class PropertyList;
    explicit PropertyListNode(void* node) : node_(node) {}
    void* node_ = nullptr;
};

class PropertyList {
public:
    // Parses XML or binary property-list bytes. Nothing when they are neither.
    static std::optional<PropertyList> parse(std::string_view bytes);

    // Reads a regular file of at most `maxBytes` (never a FIFO or a device put
    // in its place) and parses it. Nothing when it is missing, unreadable,
    // too large or not a property list.
    static std::optional<PropertyList> readFile(const std::string& path,
                                                std::size_t maxBytes = defaultMaxBytes);

    // Bundles' Info.plist files and launch jobs are a few kilobytes; this
    // leaves room for generous ones without reading whatever a path holds.
    static constexpr std::size_t defaultMaxBytes = 4U << 20;

    PropertyListNode root() const { return PropertyListNode(root_.get()); }

private:
    struct Free {
        void operator()(void* node) const;
    };
    explicit PropertyList(void* root) : root_(root) {}
    std::unique_ptr<void, Free> root_;
};

}  // namespace tidvane::platform
