/*
 * Orders folder listings so that numbers inside names count by value, and turns raw names into
 * valid or lower-cased text. sort_listing folds each name once, sorts light keys with
 * NaturalName::cmp, then moves the entries into that order. ICU is used just for names the quick
 * checks do not settle.
 */
#include "explorer/natural_name.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "storage/file_io.h"

namespace explorer {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digit_run(std::string_view s, std::size_t from) {
  std::size_t end = from;
  while (end < s.size() && is_digit(s[end])) ++end;
  return end - from;
}

// Two digit runs: by value (significant digits), then by digit count.
std::strong_ordering compare_runs(std::string_view a, std::string_view b) {
  // A run of zeros alone gives npos; min turns that into the run's size, so "000" becomes an empty
  // string, the smallest value.
  const std::string_view sig_a = a.substr(std::min(a.find_first_not_of('0'), a.size()));
  const std::string_view sig_b = b.substr(std::min(b.find_first_not_of('0'), b.size()));
  // With leading zeros gone, more digits means a larger number, and equal lengths compare as text.
  // No run is converted to an integer, so long ones cannot overflow.
  if (sig_a.size() != sig_b.size()) return sig_a.size() <=> sig_b.size();
  if (const int c = sig_a.compare(sig_b); c != 0) return c <=> 0;
  return a.size() <=> b.size();
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString to_icu(std::string_view text) {
  // fromUTF8 replaces each maximal ill-formed subsequence with U+FFFD.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

}  // namespace

std::strong_ordering NaturalName::cmp(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      // For "Song 2" and "Song 10" the first five bytes match, then "2" has one significant digit
      // against two and sorts first.
      const std::size_t run_a = digit_run(a, i), run_b = digit_run(b, j);
      if (const auto c = compare_runs(a.substr(i, run_a), b.substr(j, run_b)); c != 0) return c;
      i += run_a;
      j += run_b;
      continue;
    }
    // char may be signed, which would put the bytes of non-ASCII letters before ASCII ones.
    const auto byte_a = static_cast<unsigned char>(a[i]), byte_b = static_cast<unsigned char>(b[j]);
    if (byte_a != byte_b) return byte_a <=> byte_b;
    ++i;
    ++j;
  }
  // At least one name is used up here, so the one with bytes left sorts later: "Song" before "Song
  // 2".
  return (a.size() - i) <=> (b.size() - j);
}

std::string name_text(std::string_view raw) {
  if (storage::is_utf8(raw)) return std::string(raw);
  std::string out;
  to_icu(raw).toUTF8String(out);
  return out;
}

std::string lower_name(std::string_view name) {
  if (is_ascii(name)) {
    std::string out(name);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  // The root locale gives the language-neutral full mappings, final sigma
  // included.
  icu::UnicodeString text = to_icu(name);
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

void sort_listing(std::vector<ExplorerEntry>& entries) {
  struct Key {
    bool is_file;
    std::string folded;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) keys.push_back({!entries[i].is_dir, lower_name(entries[i].name), i});
  // The comparison reads entries through the stored index, so no entry may move until the sort is
  // done.
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) {
    if (x.is_file != y.is_file) return !x.is_file;
    if (const auto c = NaturalName::cmp(x.folded, y.folded); c != 0) return c < 0;
    if (const int c = entries[x.index].name.compare(entries[y.index].name); c != 0) return c < 0;
    // std::sort is not stable; the index keeps entries with identical names in their incoming
    // order.
    return x.index < y.index;
  });
  std::vector<ExplorerEntry> sorted;
  sorted.reserve(entries.size());
  for (const Key& key : keys) sorted.push_back(std::move(entries[key.index]));
  entries = std::move(sorted);
}

}  // namespace explorer
