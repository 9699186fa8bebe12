#pragma once

// Hash tables keyed by path text for the read journal's state, which holds
// an entry for every object of a tree (a million and more). The standard
// unordered containers chase a node, and divide by a prime, for every probe;
// these keep a flat array of 8-byte slots (part of the hash and the element's
// position) probed linearly, so looking up a new path usually costs one cache
// line. Elements live in their own allocations and never move: references and
// pointers to them stay valid until that element is erased.
//
// The interface is the familiar subset of std::unordered_map/set. Iteration
// runs in insertion order, except that erasing moves the last element into
// the erased one's place; `it = erase(it)` therefore visits every element.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <tuple>
#include <type_traits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidvane {
namespace path_table_detail {

inline std::size_t hashPath(std::string_view path) { return std::hash<std::string_view>{}(path); }

template <typename Element>
const std::string& keyOf(const Element& element) {
    if constexpr (std::is_same_v<std::remove_const_t<Element>, std::string>) {
        return element;
    } else {
        return element.first;
    }
}

// The table shared by PathMap and PathSet; Element is std::pair<const
// std::string, V> or const std::string.
template <typename Element>
class PathTable {
    using Elements = std::vector<std::unique_ptr<Element>>;

    template <typename Base, typename Reference>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::remove_const_t<Element>;
        using difference_type = std::ptrdiff_t;
        using pointer = std::remove_reference_t<Reference>*;
        using reference = Reference;

        Iterator() = default;
        explicit Iterator(Base position) : position_(position) {}
        // A mutable iterator converts to a constant one.
        template <typename OtherBase, typename OtherReference>
        Iterator(const Iterator<OtherBase, OtherReference>& other) : position_(other.base()) {}

        reference operator*() const { return **position_; }
        pointer operator->() const { return position_->get(); }
        Iterator& operator++() {
            ++position_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++position_;
            return old;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.position_ == b.position_; }
        Base base() const { return position_; }

    private:
        Base position_{};
    };

public:
    using size_type = std::size_t;
    using iterator = Iterator<typename Elements::iterator, Element&>;
    using const_iterator = Iterator<typename Elements::const_iterator, const Element&>;

    PathTable() = default;
    PathTable(PathTable&&) noexcept = default;
    PathTable& operator=(PathTable&&) noexcept = default;
    // Copies are independent: every element is copied.
    PathTable(const PathTable& other) : hashes_(other.hashes_), slots_(other.slots_), mask_(other.mask_) {
        elements_.reserve(other.elements_.size());
        for (const auto& element : other.elements_) elements_.push_back(std::make_unique<Element>(*element));
    }
    PathTable& operator=(const PathTable& other) {
        if (this != &other) *this = PathTable(other);
        return *this;
    }

    iterator begin() { return iterator(elements_.begin()); }
    iterator end() { return iterator(elements_.end()); }
    const_iterator begin() const { return const_iterator(elements_.begin()); }
    const_iterator end() const { return const_iterator(elements_.end()); }
    size_type size() const { return elements_.size(); }
    bool empty() const { return elements_.empty(); }

    void clear() {
        elements_.clear();
        hashes_.clear();
        slots_.clear();
        mask_ = 0;
    }

    void reserve(size_type count) {
        elements_.reserve(count);
        hashes_.reserve(count);
        if (count * 2 > slots_.size()) rebuild(capacityFor(count));
    }

    // The element's place in iteration order (its insertion order while
    // nothing has been erased).
    size_type indexOf(const_iterator at) const { return static_cast<size_type>(at.base() - elements_.cbegin()); }

    iterator find(std::string_view key) {
        auto [slot, found] = lookUp(key);
        return found ? iterator(elements_.begin() + position(slot)) : end();
    }
    const_iterator find(std::string_view key) const {
        auto [slot, found] = lookUp(key);
        return found ? const_iterator(elements_.begin() + position(slot)) : end();
    }
    bool contains(std::string_view key) const { return lookUp(key).second; }

    size_type erase(std::string_view key) {
        auto [slot, found] = lookUp(key);
        if (!found) return 0;
        eraseAt(slot);
        return 1;
    }
    // Returns the iterator at the erased element's place, which then holds
    // the element that was last (or is the end).
    iterator erase(const_iterator at) {
        const auto index = static_cast<size_type>(at.base() - elements_.cbegin());
        eraseAt(slotOf(index));
        return iterator(elements_.begin() + static_cast<std::ptrdiff_t>(index));
    }

protected:
    // The element for `key`, made by `make(std::move(key))` when missing.
    template <typename Make>
    std::pair<iterator, bool> findOrInsert(std::string&& key, Make&& make) {
        if (slots_.empty()) rebuild(16);
        const std::size_t hash = hashPath(key);
        auto [slot, found] = locate(key, hash);
        if (found) return {iterator(elements_.begin() + position(slot)), false};
        elements_.push_back(std::make_unique<Element>(make(std::move(key))));
        hashes_.push_back(hash);
        slots_[slot] = Slot{tagOf(hash), static_cast<std::uint32_t>(elements_.size())};
        if (elements_.size() * 2 > slots_.size()) rebuild(slots_.size() * 2);
        return {iterator(elements_.end() - 1), true};
    }

private:
    struct Slot {
        std::uint32_t tag = 0;       // high bits of the hash
        std::uint32_t position = 0;  // element index + 1; 0 marks a free slot
    };

    static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32); }
    static size_type capacityFor(size_type count) {
        size_type capacity = 16;
        while (capacity < count * 2) capacity *= 2;
        return capacity;
    }
    size_type position(size_type slot) const { return slots_[slot].position - 1; }

    // An empty table answers without hashing: the walk asks its error and
    // hash tables about every member, and they are usually empty.
    std::pair<size_type, bool> lookUp(std::string_view key) const {
        if (elements_.empty()) return {0, false};
        return locate(key, hashPath(key));
    }

    // The slot holding `key`, or the free slot where it would go (none when
    // the table has no slots yet).
    std::pair<size_type, bool> locate(std::string_view key, std::size_t hash) const {
        if (slots_.empty()) return {0, false};
        const std::uint32_t tag = tagOf(hash);
        for (size_type slot = hash & mask_;; slot = (slot + 1) & mask_) {
            const Slot& candidate = slots_[slot];
            if (candidate.position == 0) return {slot, false};
            if (candidate.tag == tag && keyOf(*elements_[candidate.position - 1]) == key) return {slot, true};
        }
    }

    size_type slotOf(size_type index) const {
        for (size_type slot = hashes_[index] & mask_;; slot = (slot + 1) & mask_) {
            if (slots_[slot].position == index + 1) return slot;
        }
    }

    void rebuild(size_type capacity) {
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        for (size_type index = 0; index < elements_.size(); ++index) {
            size_type slot = hashes_[index] & mask_;
            while (slots_[slot].position != 0) slot = (slot + 1) & mask_;
            slots_[slot] = Slot{tagOf(hashes_[index]), static_cast<std::uint32_t>(index + 1)};
        }
    }

    void eraseAt(size_type slot) {
        const size_type index = position(slot);
        removeSlot(slot);
        const size_type last = elements_.size() - 1;
        if (index != last) {
            slots_[slotOf(last)].position = static_cast<std::uint32_t>(index + 1);
            elements_[index] = std::move(elements_[last]);
            hashes_[index] = hashes_[last];
        }
        elements_.pop_back();
        hashes_.pop_back();
    }

    // Backward-shift deletion: later slots of the probe run move up, so no
    // tombstones are needed.
    void removeSlot(size_type hole) {
        for (size_type next = (hole + 1) & mask_; slots_[next].position != 0; next = (next + 1) & mask_) {
            const size_type home = hashes_[slots_[next].position - 1] & mask_;
            // The slot may fill the hole when its home is not in (hole, next].
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
    }

    Elements elements_;
    std::vector<std::size_t> hashes_;  // hash of each element, by index
    std::vector<Slot> slots_;
    size_type mask_ = 0;
};

}  // namespace path_table_detail

template <typename Value>
class PathMap : public path_table_detail::PathTable<std::pair<const std::string, Value>> {
    using Base = path_table_detail::PathTable<std::pair<const std::string, Value>>;

public:
    using key_type = std::string;
    using mapped_type = Value;
    using value_type = std::pair<const std::string, Value>;
    using typename Base::const_iterator;
    using typename Base::iterator;

    template <typename... Args>
    std::pair<iterator, bool> try_emplace(std::string key, Args&&... args) {
        return this->findOrInsert(std::move(key), [&](std::string&& owned) {
            return value_type(std::piecewise_construct, std::forward_as_tuple(std::move(owned)),
                              std::forward_as_tuple(std::forward<Args>(args)...));
        });
    }
    template <typename V>
    std::pair<iterator, bool> insert_or_assign(std::string key, V&& value) {
        auto result = try_emplace(std::move(key), std::forward<V>(value));
        if (!result.second) result.first->second = std::forward<V>(value);
        return result;
    }
    std::pair<iterator, bool> insert(value_type value) {
        return try_emplace(std::string(value.first), std::move(value.second));
    }
    Value& operator[](std::string key) { return try_emplace(std::move(key)).first->second; }

    Value& at(std::string_view key) { return const_cast<Value&>(std::as_const(*this).at(key)); }
    const Value& at(std::string_view key) const {
        auto found = this->find(key);
        if (found == this->end()) throw std::out_of_range("PathMap::at: " + std::string(key));
        return found->second;
    }
};

class PathSet : public path_table_detail::PathTable<const std::string> {
    using Base = path_table_detail::PathTable<const std::string>;

public:
    using key_type = std::string;
    using value_type = std::string;

    PathSet() = default;
    PathSet(std::initializer_list<std::string> paths) {
        for (const auto& path : paths) insert(path);
    }

    std::pair<iterator, bool> insert(std::string path) {
        return findOrInsert(std::move(path), [](std::string&& owned) { return std::move(owned); });
    }
};

// Paths kept as a tree of names: each node holds the last component of its
// path and its parent, and a value. The paths of a chain of folders then take
// memory in proportion to its depth, where whole path texts would take it in
// proportion to the square of the depth (every folder's path repeats its
// ancestors' names). A path is split at every "/", empty components included,
// so "/a", "/a/", "a" and "//a" are four different paths, as texts are.
//
// Looking up a path walks from the node last looked up (the cursor): a path
// that goes one component down or up from it, as a walk's paths do, costs a
// comparison of the texts and a lookup or two, however deep it lies. Nodes
// are never removed; a node's number stays valid for the table's life.
// Not thread-safe, not even for lookups alone: they move the cursor.
template <typename Value>
class PathTree {
public:
    using Node = std::uint32_t;  // 1 and up; 0 is none
    static constexpr Node none = 0;

    // The node of `path`, none when it was never inserted.
    Node find(std::string_view path) const { return resolve(path, false); }
    // The node of `path`, made (with its ancestors) when missing.
    Node insert(std::string_view path) { return resolve(path, true); }

    std::size_t size() const { return nodes_.size(); }
    Node parent(Node node) const { return at(node).parent; }
    std::string_view name(Node node) const { return at(node).name; }
    Value& operator[](Node node) { return nodes_[node - 1].value; }
    const Value& operator[](Node node) const { return nodes_[node - 1].value; }

    // The path text of `node`, built from its names.
    std::string path(Node node) const {
        if (node == cursor_) return cursorPath_;
        const Node up = parent(node);
        std::string built;
        if (up != none && up == cursor_) {
            built.reserve(cursorPath_.size() + 1 + name(node).size());
            built = cursorPath_;
            built += '/';
            built += name(node);
        } else {
            std::vector<std::string_view> names;
            std::size_t length = 0;
            for (Node step = node; step != none; step = parent(step)) {
                names.push_back(name(step));
                length += names.back().size() + 1;
            }
            built.reserve(length);
            for (auto component = names.rbegin(); component != names.rend(); ++component) {
                if (component != names.rbegin()) built += '/';
                built += *component;
            }
        }
        cursor_ = node;
        cursorPath_ = built;
        return built;
    }

private:
    struct Entry {
        Node parent = none;
        std::string name;
        Value value{};
    };

    const Entry& at(Node node) const { return nodes_[node - 1]; }

    static std::size_t hashOf(Node parent, std::string_view name) {
        std::uint64_t mixed = std::hash<std::string_view>{}(name) ^ (std::uint64_t{parent} * 0x9e3779b97f4a7c15ULL);
        mixed ^= mixed >> 31;
        mixed *= 0xbf58476d1ce4e5b9ULL;
        return static_cast<std::size_t>(mixed ^ (mixed >> 29));
    }

    // The slot holding the child `name` of `parent`, or the free slot where it would go.
    std::size_t locate(Node parent, std::string_view name, std::size_t hash) const {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const Node candidate = slots_[slot];
            if (candidate == none) return slot;
            const Entry& entry = at(candidate);
            if (hashes_[candidate - 1] == hash && entry.parent == parent && entry.name == name) return slot;
        }
    }

    Node child(Node parent, std::string_view name, bool make) {
        if (slots_.empty()) {
            if (!make) return none;
            slots_.assign(16, none);
        }
        const std::size_t hash = hashOf(parent, name);
        const std::size_t slot = locate(parent, name, hash);
        if (slots_[slot] != none || !make) return slots_[slot];
        nodes_.push_back(Entry{parent, std::string(name)});
        hashes_.push_back(hash);
        const Node made = static_cast<Node>(nodes_.size());
        slots_[slot] = made;
        if (nodes_.size() * 2 > slots_.size()) grow();
        return made;
    }

    void grow() {
        slots_.assign(slots_.size() * 2, none);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t index = 0; index < nodes_.size(); ++index) {
            std::size_t slot = hashes_[index] & mask;
            while (slots_[slot] != none) slot = (slot + 1) & mask;
            slots_[slot] = static_cast<Node>(index + 1);
        }
    }

    // The length of the common start of two texts, compared a block at a time.
    static std::size_t commonLength(std::string_view a, std::string_view b) {
        const std::size_t limit = std::min(a.size(), b.size());
        constexpr std::size_t block = 256;
        std::size_t same = 0;
        while (same + block <= limit && std::memcmp(a.data() + same, b.data() + same, block) == 0) same += block;
        while (same < limit && a[same] == b[same]) ++same;
        return same;
    }

    // Climbs from the cursor to the deepest node whose path starts `path` at
    // a component boundary, then goes down the rest of `path`.
    Node resolve(std::string_view path, bool make) const {
        auto* self = const_cast<PathTree*>(this);
        Node node = none;
        std::size_t rest = std::string_view::npos;  // where the components still to find start (at a "/")
        if (cursor_ != none) {
            std::size_t boundary = commonLength(path, cursorPath_);
            const auto isBoundary = [&](std::size_t at) {
                return (at == cursorPath_.size() || cursorPath_[at] == '/') && (at == path.size() || path[at] == '/');
            };
            if (!isBoundary(boundary)) {
                // Below the common length both texts agree: the last "/" in it is a boundary of both.
                boundary = boundary == 0 ? std::string_view::npos : path.rfind('/', boundary - 1);
            }
            if (boundary != std::string_view::npos) {
                node = cursor_;
                const auto above = std::count(cursorPath_.begin() + static_cast<std::ptrdiff_t>(boundary),
                                              cursorPath_.end(), '/');
                for (std::ptrdiff_t step = 0; step < above; ++step) node = parent(node);
                rest = boundary;
            }
        }
        if (rest == std::string_view::npos) {
            const std::size_t end = std::min(path.find('/'), path.size());
            node = self->child(none, path.substr(0, end), make);
            if (node == none) return none;
            rest = end;
        }
        while (rest < path.size()) {
            const std::size_t end = std::min(path.find('/', rest + 1), path.size());
            node = self->child(node, path.substr(rest + 1, end - rest - 1), make);
            if (node == none) return none;
            rest = end;
        }
        cursor_ = node;
        cursorPath_.assign(path);
        return node;
    }

    std::vector<Entry> nodes_;
    std::vector<std::size_t> hashes_;  // of each node's parent and name, by node - 1
    std::vector<Node> slots_;
    mutable Node cursor_ = none;
    mutable std::string cursorPath_;  // the path of cursor_
};

}  // namespace tidvane
