// The counted list: a list that always holds at least one slot.
//
// Count() is the index of the last slot, not the number of entries, and consumers visit 0 to
// Count() inclusive. A new list holds one slot with an empty value (the placeholder) and
// Count() 0. The first Add() replaces the placeholder; every later Add() appends. So a list with
// no real entry and a list with one both have Count() 0, and the placeholder of a list that
// never received an entry stays visible. Layers, blocks, block content, the layer and instance
// collections and the data stack all follow this discipline.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

template <typename T> class TCountedList {
public:
    explicit TCountedList(T placeholder = T{}) { items_.push_back(std::move(placeholder)); }

    void Add(T item) {
        if (!used_) {
            used_ = true;
            items_[0] = std::move(item);
        } else {
            items_.push_back(std::move(item));
        }
    }

    int32_t Count() const { return static_cast<int32_t>(items_.size()) - 1; }
    bool Used() const { return used_; }

    // Index 0 to Count() inclusive.
    T& operator[](int32_t index) {
        assert(InRange(index) && "counted list index outside 0..Count()");
        return items_[static_cast<std::size_t>(index)];
    }
    const T& operator[](int32_t index) const {
        assert(InRange(index) && "counted list index outside 0..Count()");
        return items_[static_cast<std::size_t>(index)];
    }

private:
    bool InRange(int32_t index) const { return index >= 0 && index <= Count(); }

    std::vector<T> items_;
    bool used_ = false;
};
