// The bars of a chart, shared between copies of the chart.
//
// The editor copies the whole chart for every edit and keeps a copy for every
// undo step, and the largest chart holds megabytes of notes. A BarList keeps
// each bar in a block of its own: copying the list copies one pointer per bar,
// and a write reaches a block only when no other list holds it; otherwise the
// list first gets a copy of that one bar. To its users it is a vector of Bar
// values: copies are independent and equality compares bars (shared blocks
// compare equal at once).
//
// Writes are what a non-const accessor hands out: operator[], at, front and
// back of a non-const list, and the bars its non-const iterators reach. So
// read through a const list (std::as_const, cbegin) where the chart is not
// const, or every bar read is taken over as if written. A reference from a
// non-const accessor is for writing at once: after the chart is copied again
// the block may be shared, and a write through the old reference would reach
// both copies.
//
// Each block also remembers the bar length under which normalisation last
// found its bar valid and complete (`Checked`), so that normalising a copy
// skips the bars it shares with a chart that normalised (normalize.cpp). Any
// write clears it.
//
// Lists may be copied to other threads: a block is changed in place only
// while its list is its one holder.
#pragma once

#include <algorithm>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>
#include <ranges>
#include <vector>

#include "model/bar.h"

namespace model {

class BarList {
 public:
  using value_type = Bar;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = Bar&;
  using const_reference = const Bar&;

  // What normalisation found of a bar: valid and already in normal form under
  // this bar length and staff count, with this format level.
  struct Checked {
    std::uint32_t ticks = 0;
    double beats = 0;
    std::size_t staves = 0;
    std::uint32_t level = 0;

    bool same_bar_length(const Checked& o) const { return ticks == o.ticks && beats == o.beats && staves == o.staves; }
  };

 private:
  struct Block {
    explicit Block(Bar b) : bar(std::move(b)) {}
    std::atomic<std::uint32_t> holders{1};
    Bar bar;
    std::optional<Checked> checked;
  };

  // One holder of a block, one pointer wide; the last holder to let go
  // deletes the block.
  class Slot {
   public:
    explicit Slot(Bar bar) : block_(new Block(std::move(bar))) {}
    Slot(const Slot& other) noexcept : block_(other.block_) { block_->holders.fetch_add(1, std::memory_order_relaxed); }
    Slot(Slot&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Slot& operator=(Slot other) noexcept {
      std::swap(block_, other.block_);
      return *this;
    }
    ~Slot() {
      if (block_ && block_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block_;
    }

    Block* operator->() const { return block_; }
    // No other slot holds the block. The acquire pairs with the release by
    // which another holder, perhaps on another thread, let go: its reads of
    // the bar come before any write that follows.
    bool sole() const { return block_->holders.load(std::memory_order_acquire) == 1; }
    friend bool operator==(const Slot& a, const Slot& b) { return a.block_ == b.block_; }

   private:
    Block* block_;
  };

 public:

  // Reads bars in place; never copies a block.
  class const_iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Bar;
    using difference_type = std::ptrdiff_t;
    using pointer = const Bar*;
    using reference = const Bar&;

    const_iterator() = default;

    reference operator*() const { return (*slot_)->bar; }
    pointer operator->() const { return &(*slot_)->bar; }
    reference operator[](difference_type n) const { return slot_[n]->bar; }

    const_iterator& operator++() { ++slot_; return *this; }
    const_iterator operator++(int) { auto old = *this; ++slot_; return old; }
    const_iterator& operator--() { --slot_; return *this; }
    const_iterator operator--(int) { auto old = *this; --slot_; return old; }
    const_iterator& operator+=(difference_type n) { slot_ += n; return *this; }
    const_iterator& operator-=(difference_type n) { slot_ -= n; return *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) { return a.slot_ - b.slot_; }
    friend bool operator==(const_iterator a, const_iterator b) { return a.slot_ == b.slot_; }
    friend auto operator<=>(const_iterator a, const_iterator b) { return a.slot_ <=> b.slot_; }

   private:
    friend class BarList;
    explicit const_iterator(const Slot* slot) : slot_(slot) {}
    const Slot* slot_ = nullptr;
  };

  // Hands out bars for writing: each bar it reaches becomes this list's own.
  class iterator {
   public:
    using iterator_concept = std::random_access_iterator_tag;
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Bar;
    using difference_type = std::ptrdiff_t;
    using pointer = Bar*;
    using reference = Bar&;

    iterator() = default;

    reference operator*() const { return list_->writable(index_); }
    pointer operator->() const { return &**this; }
    reference operator[](difference_type n) const { return *(*this + n); }
    operator const_iterator() const { return const_iterator(list_->slots_.data() + index_); }

    iterator& operator++() { ++index_; return *this; }
    iterator operator++(int) { auto old = *this; ++index_; return old; }
    iterator& operator--() { --index_; return *this; }
    iterator operator--(int) { auto old = *this; --index_; return old; }
    iterator& operator+=(difference_type n) { index_ = static_cast<size_type>(static_cast<difference_type>(index_) + n); return *this; }
    iterator& operator-=(difference_type n) { return *this += -n; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(iterator a, iterator b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(iterator a, iterator b) { return a.index_ == b.index_; }
    friend auto operator<=>(iterator a, iterator b) { return a.index_ <=> b.index_; }

   private:
    friend class BarList;
    iterator(BarList* list, size_type index) : list_(list), index_(index) {}
    BarList* list_ = nullptr;
    size_type index_ = 0;
  };

  BarList() = default;
  BarList(std::vector<Bar> bars);
  BarList(std::initializer_list<Bar> bars);
  explicit BarList(size_type count, const Bar& bar = Bar{});
  template <std::input_iterator It>
  BarList(It first, It last) {
    for (; first != last; ++first) push_back(*first);
  }

  // A deep copy as a plain vector.
  std::vector<Bar> to_vector() const { return std::vector<Bar>(begin(), end()); }
  operator std::vector<Bar>() const { return to_vector(); }

  size_type size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void reserve(size_type n) { slots_.reserve(n); }
  void clear() { slots_.clear(); }

  const Bar& operator[](size_type i) const { return slots_[i]->bar; }
  Bar& operator[](size_type i) { return writable(i); }
  const Bar& at(size_type i) const;
  Bar& at(size_type i);
  const Bar& front() const { return (*this)[0]; }
  Bar& front() { return (*this)[0]; }
  const Bar& back() const { return (*this)[size() - 1]; }
  Bar& back() { return (*this)[size() - 1]; }

  const_iterator begin() const;
  const_iterator end() const;
  const_iterator cbegin() const;
  const_iterator cend() const;
  iterator begin();
  iterator end();

  void push_back(const Bar& bar) { slots_.push_back(make_slot(bar)); }
  void push_back(Bar&& bar) { slots_.push_back(make_slot(std::move(bar))); }
  template <class... Args>
  Bar& emplace_back(Args&&... args) {
    slots_.push_back(make_slot(Bar(std::forward<Args>(args)...)));
    return slots_.back()->bar;
  }
  void pop_back() { slots_.pop_back(); }

  iterator insert(const_iterator pos, const Bar& bar);
  iterator insert(const_iterator pos, Bar&& bar);
  iterator insert(const_iterator pos, size_type count, const Bar& bar);
  template <std::input_iterator It>
  iterator insert(const_iterator pos, It first, It last);
  iterator insert(const_iterator pos, std::initializer_list<Bar> bars) { return insert(pos, bars.begin(), bars.end()); }
  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    return insert(pos, Bar(std::forward<Args>(args)...));
  }
  iterator erase(const_iterator pos);
  iterator erase(const_iterator first, const_iterator last);

  void resize(size_type count, const Bar& bar = Bar{});
  void assign(size_type count, const Bar& bar);
  template <std::input_iterator It>
  void assign(It first, It last) {
    *this = BarList(first, last);
  }
  void assign(std::initializer_list<Bar> bars) { *this = BarList(bars); }
  void swap(BarList& other) noexcept { slots_.swap(other.slots_); }

  // Whether bar `i` of this list and bar `j` of `other` are one shared block.
  bool shares_bar(size_type i, const BarList& other, size_type j) const { return slots_[i] == other.slots_[j]; }

  // A hold on one bar's block: keeps it alive and, while held, unchanged,
  // since a list writes a bar in place only while it is the block's one
  // holder. Whatever is worked out from a held bar (its text, say) stays
  // true of every list that shares the block; `id` tells such lists apart
  // from those that only hold an equal bar.
  class Hold {
   public:
    const void* id() const { return slot_.operator->(); }
    const Bar& bar() const { return slot_->bar; }

   private:
    friend class BarList;
    explicit Hold(Slot slot) : slot_(std::move(slot)) {}
    Slot slot_;
  };
  Hold hold(size_type i) const { return Hold(slots_[i]); }
  // The id that a hold of bar `i` would have.
  const void* id(size_type i) const { return slots_[i].operator->(); }

  // --- For normalisation ---
  // What was last found of bar `i`, if nothing has written to it since.
  const std::optional<Checked>& checked(size_type i) const { return slots_[i]->checked; }
  // Records what normalisation found of bar `i`, which it has just written
  // (so that this list is the block's one holder).
  void set_checked(size_type i, const Checked& found);

  friend bool operator==(const BarList& a, const BarList& b);
  // Against a vector or any other range of bars, without building a list.
  template <std::ranges::input_range R>
    requires std::same_as<std::ranges::range_value_t<R>, Bar> && (!std::same_as<std::remove_cvref_t<R>, BarList>)
  friend bool operator==(const BarList& a, const R& b) {
    return std::ranges::equal(a, b);
  }

 private:
  static Slot make_slot(Bar bar) { return Slot(std::move(bar)); }
  // Bar `i`, held by this list alone and with its findings cleared.
  Bar& writable(size_type i);

  std::vector<Slot> slots_;
};

inline BarList::const_iterator BarList::begin() const { return const_iterator(slots_.data()); }
inline BarList::const_iterator BarList::end() const { return const_iterator(slots_.data() + slots_.size()); }
inline BarList::const_iterator BarList::cbegin() const { return begin(); }
inline BarList::const_iterator BarList::cend() const { return end(); }
inline BarList::iterator BarList::begin() { return iterator(this, 0); }
inline BarList::iterator BarList::end() { return iterator(this, slots_.size()); }

template <std::input_iterator It>
BarList::iterator BarList::insert(const_iterator pos, It first, It last) {
  const auto at = pos.slot_ - slots_.data();
  std::vector<Slot> added;
  for (; first != last; ++first) added.push_back(make_slot(*first));
  slots_.insert(slots_.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  return iterator(this, static_cast<size_type>(at));
}

}  // namespace model
