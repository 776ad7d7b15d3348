/*
 * Reads JSON in one forward pass over a text, with a single byte offset as the cursor and a stack
 * of the open containers. A caller either takes a whole document through parse or steps through it
 * with the begin, next and read calls, which share that offset and stack. Whole values go through
 * one recursive template that either builds a tree or only checks the text. While building,
 * elements and members gather in scratch lists, one per nesting level, and the finished container
 * takes them over. Line and column are worked out only when an error is made, by rescanning the
 * text from its start.
 */
#include "json/read.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "json/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

std::string Error::text() const {
  if (!position) return message;
  return message + " at line " + std::to_string(position->line) + " column " +
         std::to_string(position->column);
}

Position position_of(std::string_view text, std::size_t count) {
  if (count > text.size()) count = text.size();
  Position p;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      line_start = i + 1;
    }
  }
  p.column = static_cast<std::uint32_t>(count - line_start);
  return p;
}

namespace {

constexpr bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Bytes that end a run of plain string content.
constexpr bool plain_string_byte(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

// Index of the first byte at or after `i` that ends a run of plain string
// content (see plain_string_byte), or `n`.
std::size_t plain_run_end(const unsigned char* bytes, std::size_t i, std::size_t n) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: a byte is special when it is below 0x20
  // (unsigned), a quotation mark, a backslash, or from 0x80 up (its top bit).
  const __m128i below_space = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Only full blocks are loaded, so nothing past `n` is read. The last 0 to 15 bytes go through
  // the plain loop below.
  while (i + 16 <= n) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    // SSE2 has no unsigned byte comparison, so the maximum stands in for it: max(x, 0x1F) equals
    // 0x1F exactly when x is at most 0x1F. A tab (0x09) gives 0x1F and matches, while 'A' (0x41)
    // stays 0x41 and does not.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, below_space), below_space);
    const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
    // movemask gathers the top bit of each byte, so applying it to `x` itself picks out the bytes
    // from 0x80 up without another comparison.
    const int mask = _mm_movemask_epi8(special) | _mm_movemask_epi8(x);
    // Bit k of the mask stands for byte i + k, so the lowest set bit is the first special byte: a
    // mask of 0x28 has bits 3 and 5 set and gives i + 3.
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i < n && plain_string_byte(bytes[i])) ++i;
  return i;
}

bool key_before(const std::string& a, const std::string& b) {
  // Most keys differ in their first byte.
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    // std::string compares its characters as unsigned bytes. The shortcut must do the same, or
    // keys with bytes from 0x80 up would sort differently here than in the full comparison.
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
  }
  return a < b;
}

// Moves members [first, last) into an object sorted by key, keeping the last
// of duplicate keys. Objects are small: an insertion sort of indices (stable,
// no allocation for up to 64 members) moves each member only once.
Object take_object(Member* first, Member* last) {
  const std::size_t n = static_cast<std::size_t>(last - first);
  std::vector<Member> out;
  out.reserve(n);
  bool sorted = true;
  // The test is strict, so two equal neighbouring keys also count as unsorted. That sends
  // duplicates to the paths below, and this fast path only passes on distinct, ascending keys.
  // Zero or one member is sorted already.
  for (std::size_t i = 1; i < n && sorted; ++i) sorted = key_before(first[i - 1].key, first[i].key);
  if (sorted) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(std::move(first[i]));
    return Object::from_sorted(std::move(out));
  }
  if (n > 64) {
    std::vector<Member> all(std::make_move_iterator(first), std::make_move_iterator(last));
    return Object::from_unsorted(std::move(all));
  }
  // Holds indices into the members in key order. One byte each is enough, since at most 64 members
  // get here.
  std::uint8_t order[64];
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = i;
    // An index moves only past strictly greater keys, so equal keys keep their order in the text.
    // For keys b, a, b the result is 1, 0, 2.
    while (j > 0 && key_before(first[i].key, first[order[j - 1]].key)) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = static_cast<std::uint8_t>(i);
  }
  for (std::size_t k = 0; k < n; ++k) {
    Member& m = first[order[k]];
    // Equal keys are now neighbours with the later one behind, so overwriting the value keeps the
    // last. In b, a, b the member at index 2 replaces the value of the one at index 0.
    if (!out.empty() && out.back().key == m.key) {
      out.back().value = std::move(m.value);
    } else {
      out.push_back(std::move(m));
    }
  }
  return Object::from_sorted(std::move(out));
}

}  // namespace

Error Reader::error(std::string message) const {
  return Error{std::move(message), position_of(text_, pos_)};
}

// The added 1 turns an index into a byte count that includes the offending byte, as position_of
// expects.
Error Reader::error_at(std::size_t index, std::string message) const {
  return Error{std::move(message), position_of(text_, index + 1)};
}

Error Reader::eof_error(std::string message) const {
  return Error{std::move(message), position_of(text_, text_.size())};
}

void Reader::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) ++pos_;
}

// Decides on the first byte alone: "tru" still peeks as Bool, and its fault shows only when it is
// read.
Reader::Next Reader::peek() {
  skip_ws();
  if (pos_ >= text_.size()) return Next::End;
  switch (text_[pos_]) {
    case 'n': return Next::Null;
    case 't':
    case 'f': return Next::Bool;
    case '"': return Next::String;
    case '[': return Next::Array;
    case '{': return Next::Object;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Next::Number;
    default: return Next::Invalid;
  }
}

// The caller has consumed the first letter, and `rest` holds the others. What follows the word is
// not looked at: in "nullx" the x is left for the next separator check or for finish().
std::expected<void, Error> Reader::read_literal(std::string_view rest) {
  for (char expected : rest) {
    if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
    if (text_[pos_] != expected) return std::unexpected(error_at(pos_, "expected ident"));
    ++pos_;
  }
  return {};
}

std::expected<void, Error> Reader::read_null() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  if (text_[pos_] != 'n') return std::unexpected(error_at(pos_, "expected value"));
  ++pos_;
  return read_literal("ull");
}

std::expected<bool, Error> Reader::read_bool() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  const char c = text_[pos_];
  if (c == 't') {
    ++pos_;
    if (auto r = read_literal("rue"); !r) return std::unexpected(r.error());
    return true;
  }
  if (c == 'f') {
    ++pos_;
    if (auto r = read_literal("alse"); !r) return std::unexpected(r.error());
    return false;
  }
  return std::unexpected(error_at(pos_, "expected value"));
}

// Checks the number's grammar byte by byte while summing the integer digits, then picks the kind.
// Integers that fit are built from that sum, so they stay exact. The others are converted from the
// same stretch of text as a double.
std::expected<Value, Error> Reader::read_number() {
  skip_ws();
  const std::size_t start = pos_;
  const std::size_t n = text_.size();
  bool negative = false;
  if (pos_ < n && text_[pos_] == '-') {
    negative = true;
    ++pos_;
  }
  if (pos_ >= n) return std::unexpected(eof_error("EOF while parsing a value"));
  std::uint64_t mag = 0;
  bool overflow = false;
  // A leading zero must stand alone, so "01" is refused, while "0", "0.5" and "0e1" pass.
  if (text_[pos_] == '0') {
    ++pos_;
    if (pos_ < n && is_digit(text_[pos_])) return std::unexpected(error_at(pos_, "invalid number"));
  } else if (is_digit(text_[pos_])) {
    while (pos_ < n && is_digit(text_[pos_])) {
      const unsigned d = static_cast<unsigned>(text_[pos_] - '0');
      // Tests before multiplying, so the sum cannot wrap. With mag at 1844674407370955161 a
      // further 5 gives exactly UINT64_MAX and fits, and a 6 sets the flag. The remaining digits
      // are still consumed, because the float conversion needs the end of the number.
      if (mag > (UINT64_MAX - d) / 10) overflow = true;
      else mag = mag * 10 + d;
      ++pos_;
    }
  } else {
    return std::unexpected(error_at(pos_, "invalid number"));
  }
  bool is_float = false;
  if (pos_ < n && text_[pos_] == '.') {
    is_float = true;
    ++pos_;
    if (pos_ >= n) return std::unexpected(eof_error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(error_at(pos_, "invalid number"));
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
    is_float = true;
    ++pos_;
    if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
    if (pos_ >= n) return std::unexpected(eof_error("EOF while parsing a value"));
    if (!is_digit(text_[pos_])) return std::unexpected(error_at(pos_, "invalid number"));
    while (pos_ < n && is_digit(text_[pos_])) ++pos_;
  }
  if (!is_float && !overflow) {
    if (!negative) return Value(mag);
    // "-0" and negatives beyond the signed range are floats.
    if (mag != 0 && mag <= (std::uint64_t{1} << 63)) {
      // 2^63 has no positive signed counterpart to negate, so the smallest value is named
      // outright. -9223372036854775808 is therefore still Signed, and one below it becomes a
      // Float.
      return Value(mag == (std::uint64_t{1} << 63) ? INT64_MIN : -static_cast<std::int64_t>(mag));
    }
  }
  double d = 0;
  auto res = std::from_chars(text_.data() + start, text_.data() + pos_, d);
  if (res.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero or a subnormal value; only overflow fails.
    std::string copy(text_.substr(start, pos_ - start));
    // from_chars reports overflow and underflow alike and leaves `d` unset, so strtod tells them
    // apart: 1e400 becomes infinite and is refused, 1e-400 reads as zero. The copy supplies the
    // terminating NUL that strtod needs.
    d = std::strtod(copy.c_str(), nullptr);
    if (std::isinf(d)) return std::unexpected(error_at(pos_ - 1, "number out of range"));
  } else if (res.ec != std::errc()) {
    return std::unexpected(error_at(start, "invalid number"));
  }
  return Value(d);
}

// Reads exactly four digits of either case, the highest first: "00e9" goes 0, 0, 14 and 14 * 16 +
// 9 = 233.
std::expected<std::uint32_t, Error> Reader::read_hex4() {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a string"));
    const char c = text_[pos_];
    std::uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::unexpected(error_at(pos_, "invalid escape"));
    v = v * 16 + d;
    ++pos_;
  }
  return v;
}

// Appends the decoded content to `out` and leaves the offset after the closing quotation mark. The
// caller must have checked that the offset is at the opening one, since it is stepped over unseen.
// Plain runs are copied in one piece, and only the byte that ends a run is examined singly.
std::expected<void, Error> Reader::read_string_into(std::string& out) {
  // At the opening quotation mark.
  ++pos_;
  const std::size_t n = text_.size();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data());
  for (;;) {
    const std::size_t run = pos_;
    pos_ = plain_run_end(bytes, pos_, n);
    out.append(text_.data() + run, pos_ - run);
    if (pos_ >= n) return std::unexpected(eof_error("EOF while parsing a string"));
    const unsigned char c = bytes[pos_];
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c == '\\') {
      ++pos_;
      if (pos_ >= n) return std::unexpected(eof_error("EOF while parsing a string"));
      // The escape letter is consumed before it is judged, hence the pos_ - 1 in the error for an
      // unknown one.
      const char e = text_[pos_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          auto cp = read_hex4();
          if (!cp) return std::unexpected(cp.error());
          std::uint32_t code = *cp;
          // The second half of a surrogate pair cannot come first. A valid one is read below,
          // together with its first half.
          if (code >= 0xDC00 && code <= 0xDFFF) {
            return std::unexpected(error_at(pos_ - 1, "lone leading surrogate in hex escape"));
          }
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (pos_ + 1 >= n || text_[pos_] != '\\' || text_[pos_ + 1] != 'u') {
              if (pos_ >= n) return std::unexpected(eof_error("EOF while parsing a string"));
              return std::unexpected(error_at(pos_, "unexpected end of hex escape"));
            }
            pos_ += 2;
            auto low = read_hex4();
            if (!low) return std::unexpected(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) {
              return std::unexpected(error_at(pos_ - 1, "lone leading surrogate in hex escape"));
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
          }
          append_utf8(out, code);
          break;
        }
        default: return std::unexpected(error_at(pos_ - 1, "invalid escape"));
      }
      continue;
    }
    if (c < 0x20) {
      return std::unexpected(error_at(pos_, "control character (\\u0000-\\u001F) found while parsing a string"));
    }
    // Only bytes from 0x80 up get here. The whole sequence is checked against the bytes that
    // remain, so one cut off by the end of the text is not read past it.
    const std::size_t len = utf8_sequence(bytes + pos_, n - pos_);
    if (len == 0) return std::unexpected(error_at(pos_, "invalid unicode code point"));
    out.append(text_.data() + pos_, len);
    pos_ += len;
  }
}

std::expected<std::string, Error> Reader::read_string() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  if (text_[pos_] != '"') return std::unexpected(error_at(pos_, "expected value"));
  std::string s;
  if (auto r = read_string_into(s); !r) return std::unexpected(r.error());
  return s;
}

// The offset must be at the opening bracket. The limit is tested before anything changes: with 127
// containers open the next bracket is refused, which also bounds the recursion of value_impl.
std::expected<void, Error> Reader::push(bool array) {
  if (stack_.size() >= kMaxDepth) return std::unexpected(error_at(pos_, "recursion limit exceeded"));
  stack_.push_back({array, true});
  ++pos_;
  return {};
}

std::expected<void, Error> Reader::begin_array() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  if (text_[pos_] != '[') return std::unexpected(error_at(pos_, "expected value"));
  return push(true);
}

std::expected<void, Error> Reader::begin_object() {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  if (text_[pos_] != '{') return std::unexpected(error_at(pos_, "expected value"));
  return push(false);
}

// Needs an open array on top of the stack, and the caller must read or skip the announced element
// before calling again. For "[1,2]" the calls return true, true and false, and the last one
// removes the frame.
std::expected<bool, Error> Reader::next_element() {
  Frame& top = stack_.back();
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a list"));
  const char c = text_[pos_];
  if (c == ']') {
    ++pos_;
    stack_.pop_back();
    return false;
  }
  // No comma is due before the first element. In "[,1]" this still returns true, and the value
  // read that follows fails at the comma.
  if (top.first) {
    top.first = false;
    return true;
  }
  if (c != ',') return std::unexpected(error_at(pos_, "expected `,` or `]`"));
  ++pos_;
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  // The bracket has to be refused here, because the next call would take it for a normal end of
  // the array.
  if (text_[pos_] == ']') return std::unexpected(error_at(pos_, "trailing comma"));
  return true;
}

// The member counterpart of next_element, with the same duty to read each value before the next
// call. An empty key is a valid member and differs from the nullopt that ends the object.
// Duplicate keys are passed on as they come.
std::expected<std::optional<std::string>, Error> Reader::next_key() {
  Frame& top = stack_.back();
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing an object"));
  char c = text_[pos_];
  if (c == '}') {
    ++pos_;
    stack_.pop_back();
    return std::optional<std::string>();
  }
  if (!top.first) {
    if (c != ',') return std::unexpected(error_at(pos_, "expected `,` or `}`"));
    ++pos_;
    skip_ws();
    if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
    c = text_[pos_];
    if (c == '}') return std::unexpected(error_at(pos_, "trailing comma"));
  }
  top.first = false;
  if (c != '"') return std::unexpected(error_at(pos_, "key must be a string"));
  std::string key;
  if (auto r = read_string_into(key); !r) return std::unexpected(r.error());
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing an object"));
  if (text_[pos_] != ':') return std::unexpected(error_at(pos_, "expected `:`"));
  ++pos_;
  return std::optional<std::string>(std::move(key));
}

// One body for reading and skipping keeps the two equally strict. With Build false nothing is
// stored and `out` is null, so each write through it sits behind `if constexpr`.
template <bool Build>
std::expected<void, Error> Reader::value_impl(Value* out) {
  skip_ws();
  if (pos_ >= text_.size()) return std::unexpected(eof_error("EOF while parsing a value"));
  switch (text_[pos_]) {
    case 'n': {
      ++pos_;
      if (auto r = read_literal("ull"); !r) return r;
      if constexpr (Build) *out = Value();
      return {};
    }
    case 't':
    case 'f': {
      auto b = read_bool();
      if (!b) return std::unexpected(b.error());
      if constexpr (Build) *out = Value(*b);
      return {};
    }
    case '"': {
      if constexpr (Build) {
        std::string s;
        if (auto r = read_string_into(s); !r) return r;
        *out = Value(std::move(s));
        return {};
      } else {
        // A skipped string is decoded all the same, since that is what checks its escapes and its
        // UTF-8.
        std::string scratch;
        return read_string_into(scratch);
      }
    }
    case '[': {
      if (auto r = push(true); !r) return r;
      const std::size_t level = stack_.size() - 1;
      if constexpr (Build) {
        // Growing the outer list moves the inner lists but not the elements they hold, so an `out`
        // pointer into a shallower level stays valid. References to the inner lists do not, which
        // is why they are looked up again in each round and after the loop.
        if (element_scratch_.size() <= level) element_scratch_.resize(level + 1);
      }
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        if constexpr (Build) {
          // Deeper levels use other lists, so this element stays in place.
          std::vector<Value>& items = element_scratch_[level];
          // The empty slot is added first and the element is parsed straight into it, so no
          // finished value has to be moved in.
          items.emplace_back();
          if (auto r = value_impl<true>(&items.back()); !r) return r;
        } else {
          if (auto r = value_impl<false>(nullptr); !r) return r;
        }
      }
      if constexpr (Build) {
        std::vector<Value>& items = element_scratch_[level];
        Array array(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
        // Clearing keeps the capacity, so the next array at this level can reuse the storage.
        items.clear();
        *out = Value(std::move(array));
      }
      return {};
    }
    case '{': {
      if (auto r = push(false); !r) return r;
      const std::size_t level = stack_.size() - 1;
      if constexpr (Build) {
        if (member_scratch_.size() <= level) member_scratch_.resize(level + 1);
      }
      for (;;) {
        auto key = next_key();
        if (!key) return std::unexpected(key.error());
        if (!*key) break;
        if constexpr (Build) {
          std::vector<Member>& members = member_scratch_[level];
          // Duplicate keys are all kept at this stage. They are settled when the object is
          // complete.
          members.push_back(Member{std::move(**key), Value()});
          if (auto r = value_impl<true>(&members.back().value); !r) return r;
        } else {
          if (auto r = value_impl<false>(nullptr); !r) return r;
        }
      }
      if constexpr (Build) {
        std::vector<Member>& members = member_scratch_[level];
        Object object = take_object(members.data(), members.data() + members.size());
        members.clear();
        *out = Value(std::move(object));
      }
      return {};
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      // The sign or first digit is still unconsumed here, as read_number takes in the whole number
      // itself.
      auto num = read_number();
      if (!num) return std::unexpected(num.error());
      if constexpr (Build) *out = std::move(*num);
      return {};
    }
    default: return std::unexpected(error_at(pos_, "expected value"));
  }
}

std::expected<Value, Error> Reader::read_value() {
  Value v;
  if (auto r = value_impl<true>(&v); !r) return std::unexpected(r.error());
  return v;
}

std::expected<void, Error> Reader::skip_value() { return value_impl<false>(nullptr); }

// Completes a document read piece by piece: without this call, "1 2" would pass as the value 1.
std::expected<void, Error> Reader::finish() {
  skip_ws();
  if (pos_ < text_.size()) return std::unexpected(error_at(pos_, "trailing characters"));
  return {};
}

std::expected<Value, Error> parse(std::string_view text) {
  Reader r(text);
  auto v = r.read_value();
  if (!v) return v;
  if (auto f = r.finish(); !f) return std::unexpected(f.error());
  return v;
}

}  // namespace json
