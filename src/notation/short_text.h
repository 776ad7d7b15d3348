// A text value that keeps short texts inside itself.
//
// A score holds tens of thousands of notes, and each note has three texts
// (lyric, dynamic, articulation) that are mostly empty or a few bytes long.
// A ShortText takes 16 bytes: a text of up to 15 bytes lives inline, a longer
// one in its own heap block. It behaves as a plain string value: copies are
// deep, equality compares the bytes, and it reads as a std::string_view.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace notation {

class ShortText {
 public:
  static constexpr std::size_t kInlineBytes = 15;

  ShortText() noexcept { set_inline_size(0); }
  ShortText(std::string_view text) { init(text); }
  ShortText(const std::string& text) { init(text); }
  ShortText(const char* text) { init(text); }
  ShortText(const ShortText& other) { init(other.view()); }
  // A moved-from text is empty.
  ShortText(ShortText&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.set_inline_size(0);
  }
  ShortText& operator=(const ShortText& other);
  ShortText& operator=(ShortText&& other) noexcept;
  ~ShortText() { release(); }

  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  const char* data() const noexcept { return on_heap() ? heap_pointer() : bytes_; }
  std::size_t size() const noexcept { return on_heap() ? heap_size() : static_cast<unsigned char>(bytes_[kTag]); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }

  void clear() noexcept;
  ShortText& operator+=(std::string_view more);

  friend bool operator==(const ShortText& a, const ShortText& b) noexcept { return a.view() == b.view(); }
  // Against std::string, std::string_view, literals and the like.
  template <class T>
    requires std::convertible_to<const T&, std::string_view>
  friend bool operator==(const ShortText& a, const T& b) noexcept {
    return a.view() == std::string_view(b);
  }
  friend auto operator<=>(const ShortText& a, const ShortText& b) noexcept { return a.view() <=> b.view(); }

 private:
  // bytes_[15] is the tag: the size of an inline text, or kHeap. A heap text
  // keeps its pointer in bytes 0-7 and its size in bytes 8-11.
  static constexpr std::size_t kTag = 15;
  static constexpr char kHeap = static_cast<char>(0x7f);

  bool on_heap() const noexcept { return bytes_[kTag] == kHeap; }
  char* heap_pointer() const noexcept {
    char* p;
    std::memcpy(&p, bytes_, sizeof p);
    return p;
  }
  std::size_t heap_size() const noexcept {
    std::uint32_t n;
    std::memcpy(&n, bytes_ + sizeof(char*), sizeof n);
    return n;
  }
  void set_inline_size(std::size_t n) noexcept { bytes_[kTag] = static_cast<char>(n); }
  void init(std::string_view text);
  void release() noexcept;

  alignas(8) char bytes_[16];
};

}  // namespace notation
