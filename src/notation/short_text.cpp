/*
 * Moves text between the inline bytes and an owned heap block, with the tag byte deciding which of
 * the two is read or freed.
 */
#include "notation/short_text.h"

#include <limits>
#include <stdexcept>

namespace notation {

// Overwrites the bytes without freeing, so it must run only on an object that owns no heap block.
void ShortText::init(std::string_view text) {
  if (text.size() <= kInlineBytes) {
    std::memcpy(bytes_, text.data(), text.size());
    set_inline_size(text.size());
    return;
  }
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("ShortText too long");
  char* p = new char[text.size()];
  std::memcpy(p, text.data(), text.size());
  const auto n = static_cast<std::uint32_t>(text.size());
  std::memcpy(bytes_, &p, sizeof p);
  std::memcpy(bytes_ + sizeof p, &n, sizeof n);
  bytes_[kTag] = kHeap;
}

void ShortText::release() noexcept {
  if (on_heap()) delete[] heap_pointer();
}

ShortText& ShortText::operator=(const ShortText& other) {
  if (this != &other) {
    // Copying first means a failed allocation leaves this text intact.
    ShortText copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ShortText& ShortText::operator=(ShortText&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    // Without this both objects would delete the same block.
    other.set_inline_size(0);
  }
  return *this;
}

void ShortText::clear() noexcept {
  release();
  set_inline_size(0);
}

ShortText& ShortText::operator+=(std::string_view more) {
  // The separate string lets `more` point into this very text.
  std::string joined(view());
  joined.append(more);
  *this = ShortText(joined);
  return *this;
}

}  // namespace notation
