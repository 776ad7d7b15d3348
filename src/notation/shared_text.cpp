/*
 * Builds the block behind a shared text and fills its two memos on first use. Empty text has no
 * block, so each method answers for a null pointer before it touches a memo.
 */
#include "notation/shared_text.h"

#include "json/utf8.h"
#include "notation/base64.h"

namespace notation {

SharedText::SharedText(std::string text) {
  if (!text.empty()) block_ = std::make_shared<const Block>(std::move(text));
}

const std::string& SharedText::str() const {
  static const std::string empty;
  return block_ ? block_->text : empty;
}

std::optional<std::size_t> SharedText::base64_decoded_length() const {
  if (!block_) return 0;
  std::int64_t memo = block_->base64.load(std::memory_order_acquire);
  if (memo == kUnchecked) {
    // Two threads may both scan here; they store the same value, since the text never changes.
    const auto length = base64::check(block_->text);
    memo = length ? static_cast<std::int64_t>(*length) : kInvalid;
    block_->base64.store(memo, std::memory_order_release);
  }
  if (memo == kInvalid) return std::nullopt;
  return static_cast<std::size_t>(memo);
}

bool SharedText::is_utf8() const {
  if (!block_) return true;
  std::int8_t memo = block_->utf8.load(std::memory_order_acquire);
  if (memo == kUnchecked) {
    memo = json::is_utf8(block_->text) ? 1 : 0;
    block_->utf8.store(memo, std::memory_order_release);
  }
  return memo == 1;
}

}  // namespace notation
