/*
 * Turns scalars and Value trees into JSON text, or writer calls back into a Value tree. The two
 * text writers keep a stack with one frame per open container; each value first passes through
 * before_value, which writes the separator its parent needs, and key sets a flag that makes the
 * next value skip that step. Both share the append functions, so scalars look the same in either
 * layout. ValueWriter keeps the open containers themselves on its stack and attaches each to its
 * parent when it ends, so begin and end calls must pair up.
 */
#include "json/write.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json {

// --- Scalars -----------------------------------------------------------------

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that need an escape: the quotation mark, the backslash, U+0000..U+001F.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// Lays out a finite float from its shortest scientific digits. `lo` and `hi`
// are the decimal exponents between which plain notation is used.
template <class F>
std::size_t format_float(char* out, F value, int lo, int hi) {
  // Works on to_chars output such as "1.5e+03": the digits become "15" with n = 2 and the exponent
  // e = 3, and the layout below is built from those. A minus sign is copied first, so negative
  // zero comes out as "-0.0".
  char sci[48];
  auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const char* p = sci;
  const char* end = res.ptr;
  char* o = out;
  if (*p == '-') *o++ = *p++;
  char digits[24];
  int n = 0;
  digits[n++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') digits[n++] = *p++;
  }
  ++p;  // 'e'
  const bool exp_negative = *p == '-';
  ++p;
  int e = 0;
  while (p < end) e = e * 10 + (*p++ - '0');
  if (exp_negative) e = -e;

  if (e >= lo && e <= hi) {
    // All digits lie left of the point: 1500 has digits "15" and e = 3, so two zeros fill the four
    // places, followed by ".0".
    if (n <= e + 1) {
      std::memcpy(o, digits, n);
      o += n;
      for (int i = n; i < e + 1; ++i) *o++ = '0';
      *o++ = '.';
      *o++ = '0';
    } else if (e >= 0) {
      // The point falls inside the digits: 12.5 has digits "125" and e = 1, so two digits go
      // before it and one after.
      std::memcpy(o, digits, e + 1);
      o += e + 1;
      *o++ = '.';
      std::memcpy(o, digits + e + 1, n - (e + 1));
      o += n - (e + 1);
    } else {
      *o++ = '0';
      *o++ = '.';
      // A negative exponent needs -e - 1 zeros after the point: 0.0015 has e = -3, which gives two
      // zeros and then "15".
      for (int i = 0; i < -e - 1; ++i) *o++ = '0';
      std::memcpy(o, digits, n);
      o += n;
    }
  } else {
    *o++ = digits[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, digits + 1, n - 1);
      o += n - 1;
    }
    *o++ = 'e';
    *o++ = e < 0 ? '-' : '+';
    // Written again from the integer, so the zero padding of to_chars disappears: "1e-07" becomes
    // "1e-7".
    o = std::to_chars(o, o + 8, e < 0 ? -e : e).ptr;
  }
  return static_cast<std::size_t>(o - out);
}

// The first byte in [p, end) that needs an escape, or `end`.
const char* next_escape(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: below 0x20 (unsigned), a quotation mark or a backslash.
  const __m128i below_space = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Only full blocks are loaded, so nothing past `end` is read. The byte loop below takes the last
  // 15 or fewer, or the whole text where SSE2 is absent.
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The unsigned maximum of a byte and 0x1F equals 0x1F just when the byte is at most 0x1F.
    // Bytes from 0x80 up, as in UTF-8 sequences, are therefore not mistaken for control
    // characters, as a signed comparison would do.
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, below_space), below_space);
    const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)));
    const int mask = _mm_movemask_epi8(special);
    // Bit i of the mask stands for byte i, so the lowest set bit is the first byte to escape.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && !needs_escape(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace

// Uses the same scan as append_string, so the two cannot disagree about which bytes need an
// escape.
bool is_plain_string(std::string_view text) {
  return next_escape(text.data(), text.data() + text.size()) == text.data() + text.size();
}

void append_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  // Copies each stretch of ordinary bytes in one append, then escapes the single byte that ended
  // it.
  while (p < end) {
    const char* run = p;
    p = next_escape(p, end);
    out.append(run, p);
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  out.push_back('"');
}

void append_u64(std::string& out, std::uint64_t value) {
  // Twenty characters hold the largest value, 18446744073709551615, exactly. No terminator is
  // needed, since the append takes a range.
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_i64(std::string& out, std::int64_t value) {
  // The lowest value has 19 digits and a minus sign, which also makes twenty.
  char buf[20];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void append_f64(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[32];
  // At the upper bound 1e15 is written in full as 1000000000000000.0, while 1e16 becomes "1e+16".
  out.append(buf, format_float(buf, value, -5, 15));
}

void append_f32(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[32];
  // The value stays a float on its way to to_chars, so 0.1f gives "0.1"; widening it first would
  // bring out the extra digits of the double.
  out.append(buf, format_float(buf, value, -6, 12));
}

std::string format_f64(double value) {
  std::string s;
  append_f64(s, value);
  return s;
}

std::string format_f32(float value) {
  std::string s;
  append_f32(s, value);
  return s;
}

// --- CompactWriter -----------------------------------------------------------

void CompactWriter::before_value() {
  // key has already written the comma and marked the frame, so the value after it adds no
  // separator.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!stack_.empty()) {
    detail::Frame& top = stack_.back();
    assert(top.array && "a value inside an object needs a key first");
    if (top.has_member) out_.push_back(',');
    top.has_member = true;
  }
}

void CompactWriter::begin_object() {
  // Must come before the push: the comma belongs to the parent's frame, not to the new one.
  before_value();
  out_.push_back('{');
  stack_.push_back({false, false});
}

void CompactWriter::end_object() {
  assert(!stack_.empty() && !stack_.back().array && "end_object without an open object");
  stack_.pop_back();
  out_.push_back('}');
}

void CompactWriter::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({true, false});
}

void CompactWriter::end_array() {
  assert(!stack_.empty() && stack_.back().array && "end_array without an open array");
  stack_.pop_back();
  out_.push_back(']');
}

void CompactWriter::key(std::string_view k) {
  assert(!stack_.empty() && !stack_.back().array && "key outside an object");
  detail::Frame& top = stack_.back();
  if (top.has_member) out_.push_back(',');
  top.has_member = true;
  append_string(out_, k);
  out_.push_back(':');
  // Lets the next value through before_value, whose assertion otherwise rejects a value directly
  // inside an object.
  after_key_ = true;
}

void CompactWriter::null() { before_value(); out_.append("null"); }
void CompactWriter::boolean(bool b) { before_value(); out_.append(b ? "true" : "false"); }
void CompactWriter::u64(std::uint64_t v) { before_value(); append_u64(out_, v); }
void CompactWriter::i64(std::int64_t v) { before_value(); append_i64(out_, v); }
void CompactWriter::f64(double v) { before_value(); append_f64(out_, v); }
void CompactWriter::f32(float v) { before_value(); append_f32(out_, v); }
void CompactWriter::string(std::string_view s) { before_value(); append_string(out_, s); }

// --- PrettyWriter ------------------------------------------------------------

PrettyWriter::PrettyWriter() : out_(&own_) { own_.reserve(128); }
PrettyWriter::PrettyWriter(std::string& out) : out_(&out) {}

void PrettyWriter::newline_indent(std::size_t level) {
  out_->push_back('\n');
  out_->append(level * 2, ' ');
}

void PrettyWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!stack_.empty()) {
    detail::Frame& top = stack_.back();
    assert(top.array && "a value inside an object needs a key first");
    if (top.has_member) out_->push_back(',');
    top.has_member = true;
    // The stack depth is the indent level of the container's members, so elements of an outermost
    // array get two spaces.
    newline_indent(stack_.size());
  }
}

void PrettyWriter::begin_object() {
  before_value();
  out_->push_back('{');
  stack_.push_back({false, false});
}

void PrettyWriter::end_object() {
  assert(!stack_.empty() && !stack_.back().array && "end_object without an open object");
  // Read before the pop discards the frame. The closing bracket then goes on its own line at the
  // parent's level, or directly after the opening one when nothing was written.
  const bool had = stack_.back().has_member;
  stack_.pop_back();
  if (had) newline_indent(stack_.size());
  out_->push_back('}');
}

void PrettyWriter::begin_array() {
  before_value();
  out_->push_back('[');
  stack_.push_back({true, false});
}

void PrettyWriter::end_array() {
  assert(!stack_.empty() && stack_.back().array && "end_array without an open array");
  const bool had = stack_.back().has_member;
  stack_.pop_back();
  if (had) newline_indent(stack_.size());
  out_->push_back(']');
}

void PrettyWriter::key(std::string_view k) {
  assert(!stack_.empty() && !stack_.back().array && "key outside an object");
  detail::Frame& top = stack_.back();
  if (top.has_member) out_->push_back(',');
  top.has_member = true;
  newline_indent(stack_.size());
  append_string(*out_, k);
  out_->append(": ");
  after_key_ = true;
}

void PrettyWriter::null() { before_value(); out_->append("null"); }
void PrettyWriter::boolean(bool b) { before_value(); out_->append(b ? "true" : "false"); }
void PrettyWriter::u64(std::uint64_t v) { before_value(); append_u64(*out_, v); }
void PrettyWriter::i64(std::int64_t v) { before_value(); append_i64(*out_, v); }
void PrettyWriter::f64(double v) { before_value(); append_f64(*out_, v); }
void PrettyWriter::f32(float v) { before_value(); append_f32(*out_, v); }
void PrettyWriter::string(std::string_view s) { before_value(); append_string(*out_, s); }

// --- ValueWriter -------------------------------------------------------------

void ValueWriter::put(Value v) {
  // With no container open the value becomes the root, replacing an earlier one.
  if (stack_.empty()) {
    root_ = std::move(v);
    return;
  }
  Value& top = stack_.back().value;
  if (top.is_array()) {
    top.as_array().push_back(std::move(v));
  } else {
    // A repeated key replaces the earlier value here, whereas the text writers would write both
    // members.
    top.as_object().insert(std::move(pending_key_), std::move(v));
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    pending_key_.clear();
  }
}

void ValueWriter::begin_object() {
  // The key moves into the stack entry because keys written inside the container reuse
  // pending_key_.
  stack_.push_back({Value(Object{}), std::move(pending_key_)});
  pending_key_.clear();
}

void ValueWriter::begin_array() {
  stack_.push_back({Value(Array{}), std::move(pending_key_)});
  pending_key_.clear();
}

void ValueWriter::end_object() {
  assert(!stack_.empty() && stack_.back().value.is_object() && "end_object without an open object");
  // The container leaves the stack before put runs, so that put sees its parent on top, and its
  // own key is restored first. For {"a":{"b":1}} the inner object ends with "a" back in
  // pending_key_ and is inserted under it.
  Open done = std::move(stack_.back());
  stack_.pop_back();
  pending_key_ = std::move(done.key);
  put(std::move(done.value));
}

void ValueWriter::end_array() {
  assert(!stack_.empty() && stack_.back().value.is_array() && "end_array without an open array");
  Open done = std::move(stack_.back());
  stack_.pop_back();
  pending_key_ = std::move(done.key);
  put(std::move(done.value));
}

void ValueWriter::key(std::string_view k) { pending_key_.assign(k); }
void ValueWriter::null() { put(Value()); }
void ValueWriter::boolean(bool b) { put(Value(b)); }
void ValueWriter::u64(std::uint64_t v) { put(Value(v)); }
void ValueWriter::i64(std::int64_t v) { put(Value(v)); }
void ValueWriter::f64(double v) { put(std::isfinite(v) ? Value(v) : Value()); }
// Widening keeps the value but not its short text: 0.1f later prints from the tree as
// 0.10000000149011612.
void ValueWriter::f32(float v) { f64(static_cast<double>(v)); }
void ValueWriter::string(std::string_view s) { put(Value(s)); }

Value ValueWriter::take() {
  // An open container is not yet part of the root; it is attached only by its end call.
  assert(stack_.empty() && "take with containers still open");
  return std::move(root_);
}

// --- Value trees as text -----------------------------------------------------

void write_compact(std::string& out, const Value& value) {
  CompactWriter w(out);
  write_value(w, value);
}

std::string to_compact(const Value& value) {
  std::string out;
  write_compact(out, value);
  return out;
}

std::string to_pretty(const Value& value) {
  PrettyWriter w;
  write_value(w, value);
  return w.take();
}

// --- Entries -------------------------------------------------------------------

void write_pretty_entry_string_list(PrettyWriter& w, std::string_view key,
                                    std::span<const std::string> items) {
  w.key(key);
  // Takes up the flag set by key, so the bracket stays on the key's line while each string gets a
  // line one level deeper.
  w.begin_array();
  for (const std::string& s : items) w.string(s);
  w.end_array();
}

void write_pretty_entry_bool(PrettyWriter& w, std::string_view key, bool value) {
  w.key(key);
  w.boolean(value);
}

void write_compact_entry_optional_string(CompactWriter& w, std::string_view key,
                                         const std::optional<std::string>& value) {
  w.key(key);
  if (value) w.string(*value); else w.null();
}

void write_compact_entry_bool(CompactWriter& w, std::string_view key, bool value) {
  w.key(key);
  w.boolean(value);
}

}  // namespace json
