#pragma once
// A map that iterates in the order its keys were first inserted. State tables
// use it, so that the first matching state and the next state are the same on
// every build.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zel {

template <class K, class V>
class InsertionOrderedMap {
public:
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    // An existing key keeps its first value; false then.
    bool insert(const K& key, const V& value) {
        if (index_.count(key)) return false;
        index_.emplace(key, items_.size());
        items_.emplace_back(key, value);
        return true;
    }
    // The value of `key`, inserted (default-made, at the end) when absent.
    V& operator[](const K& key) {
        auto it = index_.find(key);
        if (it != index_.end()) return items_[it->second].second;
        index_.emplace(key, items_.size());
        items_.emplace_back(key, V());
        return items_.back().second;
    }
    const V* find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    V* find(const K& key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    bool contains(const K& key) const { return index_.count(key) != 0; }
    // Position of `key` in insertion order, -1 when absent.
    long indexOf(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? -1 : static_cast<long>(it->second);
    }
    const value_type& at(size_t i) const { return items_.at(i); }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    void clear() {
        items_.clear();
        index_.clear();
    }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::vector<value_type> items_;
    std::unordered_map<K, size_t> index_;
};

}  // namespace zel
