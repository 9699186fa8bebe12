#include "platform/property_list.h"

#include <plist/plist.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/file_ops.h"

namespace tidvane::platform {

namespace {

plist_t asPlist(void* node) { return static_cast<plist_t>(node); }

bool hasType(void* node, plist_type type) {
    return node != nullptr && plist_get_node_type(asPlist(node)) == type;
}

// ---- bounds of a binary list -------------------------------------------------
//
// The library builds a binary list recursively and copies an object once per
// reference to it, so a small crafted file can exhaust the stack (deep
// nesting) or memory (one large string referenced many times). The shape is
// read from the offset table first and such lists are refused.

// Far deeper than any bundle or launch job nests (binary or XML).
constexpr std::uint64_t kMaxBinaryDepth = 512;
// The size the parsed list would take, counting every reference's copy.
constexpr std::uint64_t kMaxExpandedBytes = 16U << 20;
// What one parsed node costs beyond its text or data.
constexpr std::uint64_t kNodeBytes = 64;
constexpr std::size_t kTrailerBytes = 32;
constexpr std::string_view kBinaryMagic = "bplist";

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

struct BinaryObject {
    std::uint64_t ownBytes = kNodeBytes;
    std::size_t firstRef = 0;
    std::uint64_t refCount = 0;
};

class BinaryListShape {
public:
    explicit BinaryListShape(std::string_view bytes) : bytes_(bytes) {}

    // False when the list is malformed, cyclic, nests deeper than
    // kMaxBinaryDepth or would expand beyond kMaxExpandedBytes.
    bool withinBounds() {
        if (bytes_.size() < kBinaryMagic.size() + kTrailerBytes) return false;
        const std::size_t trailer = bytes_.size() - kTrailerBytes;
        offsetSize_ = static_cast<unsigned char>(bytes_[trailer + 6]);
        refSize_ = static_cast<unsigned char>(bytes_[trailer + 7]);
        const std::uint64_t objectCount = bigEndian(bytes_, trailer + 8, 8);
        const std::uint64_t top = bigEndian(bytes_, trailer + 16, 8);
        offsetTable_ = bigEndian(bytes_, trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return false;
        if (offsetTable_ < kBinaryMagic.size() || offsetTable_ > trailer) return false;
        if (objectCount == 0 || objectCount > (trailer - offsetTable_) / offsetSize_) return false;
        if (top >= objectCount) return false;
        objectCount_ = objectCount;
        return measure(top);
    }

private:
    std::optional<BinaryObject> object(std::uint64_t index) const {
        const std::uint64_t offset = bigEndian(bytes_, offsetTable_ + index * offsetSize_, offsetSize_);
        if (offset < kBinaryMagic.size() || offset >= offsetTable_) return std::nullopt;
        const auto marker = static_cast<unsigned char>(bytes_[offset]);
        const unsigned type = marker >> 4;
        BinaryObject result;
        std::uint64_t count = marker & 0x0F;
        std::uint64_t payload = offset + 1;
        const bool sized =
            type == 0x4 || type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD;
        if (!sized) return result;
        if (count == 0x0F) {
            // The length follows as an integer object of 2^n bytes.
            if (payload >= offsetTable_) return std::nullopt;
            const auto lengthMarker = static_cast<unsigned char>(bytes_[payload]);
            const std::size_t width = std::size_t{1} << (lengthMarker & 0x0F);
            if (lengthMarker >> 4 != 0x1 || width > 8 || payload + 1 + width > offsetTable_)
                return std::nullopt;
            count = bigEndian(bytes_, payload + 1, width);
            payload += 1 + width;
        }
        // Every length is bounded by the file, which keeps the sums below small.
        const std::uint64_t room = offsetTable_ - payload;
        switch (type) {
            case 0x4:  // data
            case 0x5:  // ASCII text
                if (count > room) return std::nullopt;
                result.ownBytes += count;
                break;
            case 0x6:  // UTF-16 text, up to three bytes per unit once converted
                if (count > room / 2) return std::nullopt;
                result.ownBytes += count * 3;
                break;
            default: {  // array, set, dictionary (keys then values)
                const std::uint64_t refs = type == 0xD ? count * 2 : count;
                if (count > room / refSize_ || refs > room / refSize_) return std::nullopt;
                result.firstRef = payload;
                result.refCount = refs;
                break;
            }
        }
        return result;
    }

    std::uint64_t ref(const BinaryObject& container, std::uint64_t i) const {
        return bigEndian(bytes_, container.firstRef + i * refSize_, refSize_);
    }

    // Depth and expanded size of every object reached from `top`, each
    // object measured once, without recursion.
    bool measure(std::uint64_t top) {
        enum : std::uint8_t { unseen, open, done };
        std::vector<std::uint8_t> state(objectCount_, unseen);
        std::vector<std::uint64_t> height(objectCount_, 0);
        std::vector<std::uint64_t> expanded(objectCount_, 0);
        struct Frame {
            std::uint64_t index;
            BinaryObject object;
            std::uint64_t next = 0;
        };
        std::vector<Frame> stack;
        auto enter = [&](std::uint64_t index) {
            auto found = object(index);
            if (!found) return false;
            state[index] = open;
            stack.push_back({index, *found});
            return stack.size() <= kMaxBinaryDepth;
        };
        if (!enter(top)) return false;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.object.refCount) {
                const std::uint64_t child = ref(frame.object, frame.next++);
                if (child >= objectCount_ || state[child] == open) return false;
                if (state[child] == unseen) {
                    if (!enter(child)) return false;
                    continue;
                }
                if (height[child] + stack.size() > kMaxBinaryDepth) return false;
                frame.object.ownBytes += expanded[child];
                if (frame.object.ownBytes > kMaxExpandedBytes) return false;
                continue;
            }
            const std::uint64_t index = frame.index;
            std::uint64_t ownHeight = 1;
            for (std::uint64_t i = 0; i < frame.object.refCount; ++i)
                ownHeight = std::max(ownHeight, height[ref(frame.object, i)] + 1);
            height[index] = ownHeight;
            expanded[index] = frame.object.ownBytes;
            state[index] = done;
            stack.pop_back();
            if (expanded[index] > kMaxExpandedBytes) return false;
            if (!stack.empty()) {
                stack.back().object.ownBytes += expanded[index];
                if (stack.back().object.ownBytes > kMaxExpandedBytes) return false;
            }
        }
        return true;
    }

    std::string_view bytes_;
    std::size_t offsetSize_ = 0;
    std::size_t refSize_ = 0;
    std::uint64_t offsetTable_ = 0;
    std::uint64_t objectCount_ = 0;
};

// The XML parser recurses too: a list a few megabytes long can nest
// hundreds of thousands of arrays. The nesting is counted from the tags
// first; a tag that only looks like one (inside a comment) can only make a
// list be refused, never accepted.
bool xmlNestsTooDeep(std::string_view bytes) {
    std::uint64_t depth = 0;
    for (auto open = bytes.find('<'); open != std::string_view::npos; open = bytes.find('<', open + 1)) {
        const std::string_view tag = bytes.substr(open + 1);
        if (tag.starts_with("array") || tag.starts_with("dict")) {
            const auto end = tag.find('>');
            if (end == std::string_view::npos) return false;  // the parser refuses it
            if (end > 0 && tag[end - 1] == '/') continue;     // <array/> holds nothing
            if (++depth > kMaxBinaryDepth) return true;
        } else if ((tag.starts_with("/array") || tag.starts_with("/dict")) && depth > 0) {
            --depth;
        }
    }
    return false;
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
    if (bytes.substr(0, kBinaryMagic.size()) == kBinaryMagic) {
        if (!BinaryListShape(bytes).withinBounds()) return std::nullopt;
    } else if (xmlNestsTooDeep(bytes)) {
        return std::nullopt;
    }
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
