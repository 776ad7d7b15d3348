/*
 * Carries out the list's edits on slots, each a counted pointer to a bar's block. Inserting,
 * erasing and resizing move or drop pointers, so blocks that stay in the list are neither copied
 * nor marked as written. Write access to a bar goes through one function, which first makes the
 * block this list's own.
 */
#include "model/bar_list.h"

#include <cassert>
#include <stdexcept>

namespace model {

BarList::BarList(std::vector<Bar> bars) {
  slots_.reserve(bars.size());
  for (Bar& bar : bars) slots_.push_back(make_slot(std::move(bar)));
}

BarList::BarList(std::initializer_list<Bar> bars) : BarList(bars.begin(), bars.end()) {}

BarList::BarList(size_type count, const Bar& bar) { resize(count, bar); }

const Bar& BarList::at(size_type i) const {
  if (i >= size()) throw std::out_of_range("BarList::at");
  return (*this)[i];
}

Bar& BarList::at(size_type i) {
  if (i >= size()) throw std::out_of_range("BarList::at");
  return (*this)[i];
}

// A sole holder keeps its block and loses only the findings. Otherwise the bar is copied into a
// new block, which starts without findings, while the other holders keep the old block and its
// findings.
Bar& BarList::writable(size_type i) {
  Slot& slot = slots_[i];
  if (slot.sole()) {
    slot->checked.reset();
  } else {
    slot = make_slot(slot->bar);
  }
  return slot->bar;
}

void BarList::set_checked(size_type i, const Checked& found) {
  assert(slots_[i].sole() && "findings are recorded only on a bar this list alone holds");
  // Goes to the slot directly, since writable() would clear findings.
  slots_[i]->checked = found;
}

BarList::iterator BarList::insert(const_iterator pos, const Bar& bar) { return insert(pos, Bar(bar)); }

BarList::iterator BarList::insert(const_iterator pos, Bar&& bar) {
  // Taken as an index because the insertion may reallocate the slots and leave `pos` dangling.
  const auto at = pos.slot_ - slots_.data();
  slots_.insert(slots_.begin() + at, make_slot(std::move(bar)));
  return iterator(this, static_cast<size_type>(at));
}

BarList::iterator BarList::insert(const_iterator pos, size_type count, const Bar& bar) {
  const auto at = pos.slot_ - slots_.data();
  // Every copy is made before the list changes, so `bar` may be one of its own.
  std::vector<Slot> added;
  added.reserve(count);
  for (size_type k = 0; k < count; ++k) added.push_back(make_slot(bar));
  slots_.insert(slots_.begin() + at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  return iterator(this, static_cast<size_type>(at));
}

BarList::iterator BarList::erase(const_iterator pos) { return erase(pos, pos + 1); }

BarList::iterator BarList::erase(const_iterator first, const_iterator last) {
  const auto from = first.slot_ - slots_.data();
  const auto to = last.slot_ - slots_.data();
  slots_.erase(slots_.begin() + from, slots_.begin() + to);
  return iterator(this, static_cast<size_type>(from));
}

void BarList::resize(size_type count, const Bar& bar) {
  if (count < size()) {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(count), slots_.end());
    return;
  }
  // Growth relocates pointers, not blocks, so a `bar` inside this list stays valid throughout.
  slots_.reserve(count);
  while (slots_.size() < count) slots_.push_back(make_slot(bar));
}

void BarList::assign(size_type count, const Bar& bar) {
  BarList fresh;  // `bar` may be one of this list's own bars
  fresh.resize(count, bar);
  swap(fresh);
}

bool operator==(const BarList& a, const BarList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Bars are compared only when the blocks differ; findings never count.
    if (a.slots_[i] != b.slots_[i] && a.slots_[i]->bar != b.slots_[i]->bar) return false;
  }
  return true;
}

}  // namespace model
