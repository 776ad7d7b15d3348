// Per-context UI memory: typed values under string keys and widget ids.
//
// One store per toolkit context (the window has one, an export pass its own).
// Values live until replaced or removed and are never saved. Each value
// remembers the frame that stored it, so published data (hit regions and the
// like) can be read back "stored in this frame" only:
//
//   ctx.memory().put("chart_hit_regions", regions);
//   if (auto* r = ctx.memory().get_this_frame<std::vector<HitRegion>>("chart_hit_regions")) ...
//
// A key holds one type: reading (or inserting into) a value with another type
// than the stored one is a fault of the caller. Debug builds and the test
// builds stop there with a message naming both types; other builds find
// nothing.
#pragma once

#include <any>
#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace ui {

namespace detail {
// Reports a read of a value stored as `stored` with the type `wanted`.
void memory_type_mismatch(const std::type_info& stored, const std::type_info& wanted);
}  // namespace detail

// A toolkit widget's identity (the same number the toolkit uses).
using WidgetId = std::uint32_t;

struct Id {
  std::uint64_t value = 0;

  static Id key(std::string_view name);
  static Id widget(WidgetId id);
  // An id derived from this one, for a second record of the same widget.
  Id with(std::string_view salt) const;
  Id with(std::uint64_t n) const;
  friend constexpr bool operator==(Id, Id) = default;
};

class Memory {
 public:
  template <class T>
  void put(Id id, T value) {
    Slot& slot = slots_[id.value];
    slot.value = std::move(value);
    slot.frame = frame_;
  }
  template <class T>
  void put(std::string_view key, T value) {
    put(Id::key(key), std::move(value));
  }

  template <class T>
  T* get(Id id) {
    auto it = slots_.find(id.value);
    return it == slots_.end() ? nullptr : cast<T>(it->second.value);
  }
  template <class T>
  const T* get(Id id) const {
    auto it = slots_.find(id.value);
    return it == slots_.end() ? nullptr : cast<T>(it->second.value);
  }
  template <class T>
  const T* get(std::string_view key) const {
    return get<T>(Id::key(key));
  }

  template <class T>
  const T* get_this_frame(Id id) const {
    auto it = slots_.find(id.value);
    if (it == slots_.end() || it->second.frame != frame_) return nullptr;
    return cast<T>(it->second.value);
  }
  template <class T>
  const T* get_this_frame(std::string_view key) const {
    return get_this_frame<T>(Id::key(key));
  }

  // The stored value, inserting `init` first when there is none.
  template <class T>
  T& get_or_insert(Id id, T init) {
    if (T* found = get<T>(id)) return *found;
    put(id, std::move(init));
    return *get<T>(id);
  }

  // The stored value of type T, marked as stored in this frame, for a view
  // that refills what it publishes in place every frame: a list keeps its
  // capacity, so an unchanged frame allocates nothing. A T{} when none was.
  template <class T>
  T& publish(Id id) {
    Slot& slot = slots_[id.value];
    slot.frame = frame_;
    if (T* found = std::any_cast<T>(&slot.value)) return *found;
    if (slot.value.has_value()) detail::memory_type_mismatch(slot.value.type(), typeid(T));
    slot.value = T{};
    return *std::any_cast<T>(&slot.value);
  }
  template <class T>
  T& publish(std::string_view key) {
    return publish<T>(Id::key(key));
  }

  void remove(Id id) { slots_.erase(id.value); }
  void remove(std::string_view key) { remove(Id::key(key)); }
  std::size_t size() const { return slots_.size(); }
  void clear() { slots_.clear(); }

  // The context calls this at the start of every frame.
  void begin_frame(std::uint64_t frame) { frame_ = frame; }
  std::uint64_t frame() const { return frame_; }

 private:
  template <class T>
  static T* cast(std::any& value) {
    if (T* found = std::any_cast<T>(&value)) return found;
    if (value.has_value()) detail::memory_type_mismatch(value.type(), typeid(T));
    return nullptr;
  }
  template <class T>
  static const T* cast(const std::any& value) {
    if (const T* found = std::any_cast<T>(&value)) return found;
    if (value.has_value()) detail::memory_type_mismatch(value.type(), typeid(T));
    return nullptr;
  }

  struct Slot {
    std::any value;
    std::uint64_t frame = 0;
  };
  std::unordered_map<std::uint64_t, Slot> slots_;
  std::uint64_t frame_ = 0;
};

}  // namespace ui
