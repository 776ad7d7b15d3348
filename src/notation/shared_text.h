// An immutable text held in one shared buffer.
//
// Charts are plain values that the editor copies for every undo step and the
// session for every tab; an imported source may hold 64 MiB of Base64. Copying
// a SharedText copies a pointer; the text itself never changes, so a change
// means a new buffer. Equality compares contents.
//
// The buffer also remembers the results of the Base64 and UTF-8 checks of its
// text (see base64.h), so the validation that runs on every normalisation
// scans a given source only once. The memo is a pure function of the immutable text and is
// safe to fill from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace notation {

class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text);
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  std::string_view view() const { return block_ ? std::string_view(block_->text) : std::string_view(); }
  const std::string& str() const;
  std::size_t size() const { return block_ ? block_->text.size() : 0; }
  bool empty() const { return size() == 0; }
  // True when both share one buffer (copies of one another).
  bool shares_buffer_with(const SharedText& other) const { return block_ == other.block_; }

  // The decoded length of the text as strict Base64, or nothing when it is
  // not valid Base64; computed once per buffer.
  std::optional<std::size_t> base64_decoded_length() const;
  // Whether the text is well-formed UTF-8; computed once per buffer.
  bool is_utf8() const;

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.block_ == b.block_ || a.view() == b.view();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  struct Block {
    explicit Block(std::string t) : text(std::move(t)) {}
    const std::string text;
    // kUnchecked, kInvalid, or the decoded length.
    mutable std::atomic<std::int64_t> base64{kUnchecked};
    // kUnchecked, 0 or 1.
    mutable std::atomic<std::int8_t> utf8{kUnchecked};
  };
  static constexpr std::int64_t kUnchecked = -2;
  static constexpr std::int64_t kInvalid = -1;
  std::shared_ptr<const Block> block_;
};

}  // namespace notation
