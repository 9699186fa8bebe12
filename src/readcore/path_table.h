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

#include <cstdint>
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

}  // namespace tidvane
