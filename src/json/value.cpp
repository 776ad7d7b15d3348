/*
 * Keeps object members in a vector sorted by key and finds them by binary search. Both lookups and
 * the slower path of insertion go through one lower-bound helper, so they rely on the order that
 * insert and from_unsorted establish and that from_sorted requires of its caller.
 */
#include "json/value.h"

#include <algorithm>

namespace json {

// Defaulted here because Member is still incomplete inside the class: it holds a Value, which
// itself can hold an Object.
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

std::vector<Member>::const_iterator Object::begin() const { return members_.begin(); }
std::vector<Member>::const_iterator Object::end() const { return members_.end(); }
const Member& Object::operator[](std::size_t i) const { return members_[i]; }

namespace {
template <class It>
It lower_bound_key(It first, It last, std::string_view key) {
  return std::lower_bound(first, last, key,
                          [](const Member& m, std::string_view k) { return std::string_view(m.key) < k; });
}
}  // namespace

const Value* Object::find(std::string_view key) const {
  auto it = lower_bound_key(members_.begin(), members_.end(), key);
  // The lower bound may be a larger key: looking up "b" among "a" and "c" stops at "c", hence the
  // equality test.
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = lower_bound_key(members_.begin(), members_.end(), key);
  return it != members_.end() && it->key == key ? &it->value : nullptr;
}

Value& Object::insert(std::string key, Value value) {
  // Writers insert in nearly sorted order; appending is the common case.
  if (members_.empty() || std::string_view(members_.back().key) < std::string_view(key)) {
    // The test above is strict, so a key equal to the last one goes to the search below and is
    // replaced.
    members_.push_back(Member{std::move(key), std::move(value)});
    return members_.back().value;
  }
  auto it = lower_bound_key(members_.begin(), members_.end(), key);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return it->value;
  }
  return members_.insert(it, Member{std::move(key), std::move(value)})->value;
}

Object Object::from_sorted(std::vector<Member> members) {
  Object o;
  o.members_ = std::move(members);
  return o;
}

Object Object::from_unsorted(std::vector<Member> members) {
  // A stable sort keeps duplicates in document order; the last one wins.
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return std::string_view(a.key) < std::string_view(b.key);
  });
  // Sorted members a:1, a:3, b:2 collapse to a:3, b:2, because each repeat overwrites the value
  // before it.
  std::vector<Member> unique;
  unique.reserve(members.size());
  for (auto& m : members) {
    if (!unique.empty() && unique.back().key == m.key) {
      unique.back().value = std::move(m.value);
    } else {
      unique.push_back(std::move(m));
    }
  }
  Object o;
  o.members_ = std::move(unique);
  return o;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

}  // namespace json
