#include "ui/memory.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace ui {

namespace {

constexpr std::uint64_t kOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kPrime = 0x100000001b3ull;

std::uint64_t fnv1a(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= kPrime;
  }
  return h;
}

// A final mix so that ids built from small numbers spread over the table.
std::uint64_t mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

#if !defined(NDEBUG) || defined(VARNOK_STRICT_MEMORY)
std::string readable(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}
#endif

}  // namespace

void detail::memory_type_mismatch(const std::type_info& stored, const std::type_info& wanted) {
#if !defined(NDEBUG) || defined(VARNOK_STRICT_MEMORY)
  std::fprintf(stderr, "ui::Memory: a value stored as %s was read as %s\n", readable(stored).c_str(),
               readable(wanted).c_str());
  std::abort();
#else
  (void)stored;
  (void)wanted;
#endif
}

// Keys and widget ids are hashed from different seeds, so a string key never
// names the record of a widget.
Id Id::key(std::string_view name) { return {mix(fnv1a(kOffset, name))}; }
Id Id::widget(WidgetId id) { return {mix(0x9e3779b97f4a7c15ull ^ id)}; }
Id Id::with(std::string_view salt) const { return {mix(fnv1a(value ^ kOffset, salt))}; }
Id Id::with(std::uint64_t n) const { return {mix(value + 0x9e3779b97f4a7c15ull * (n + 1))}; }

}  // namespace ui
