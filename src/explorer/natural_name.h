// The order of names in folder listings: numbers in counting order ("Song 2"
// before "Song 10"), folders before files.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "explorer/messages.h"

namespace explorer {

// A name compared naturally: runs of ASCII digits by their value, then by
// their length ("7" < "07" < "007"), every other byte by its value. Names
// compare equal only when their bytes are equal. No case folding happens
// here; listings fold case before.
struct NaturalName {
  std::string name;

  static std::strong_ordering cmp(std::string_view a, std::string_view b);

  friend std::strong_ordering operator<=>(const NaturalName& a, const NaturalName& b) { return cmp(a.name, b.name); }
  friend bool operator==(const NaturalName& a, const NaturalName& b) { return a.name == b.name; }
};

// A file name's bytes as text: each ill-formed UTF-8 sequence becomes U+FFFD.
std::string name_text(std::string_view raw);

// Full Unicode lower-casing of UTF-8 text ("İ" becomes "i̇", a final "Σ"
// becomes "ς"); ill-formed bytes become U+FFFD first.
std::string lower_name(std::string_view name);

// Sorts a listing in place: folders first, then the natural order of the
// lower-cased names, then the names' bytes (a prefix first), then the order
// the entries had on entry, which is the order the system returned them.
void sort_listing(std::vector<ExplorerEntry>& entries);

}  // namespace explorer
