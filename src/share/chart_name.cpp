/*
 * Builds a file name from a title by walking its UTF-8 sequences, keeping the characters that pass
 * a class test, and appending the id in brackets.
 */
#include "share/chart_name.h"

#include <locale.h>
#include <wctype.h>

#include "json/utf8.h"

namespace share {

namespace {

// Letters and digits by Unicode's classes: the C library's wide classes in a
// UTF-8 locale (plain isalnum knows only ASCII).
locale_t utf8_locale() {
  // Made once, on first use, and kept for the whole process. If neither locale can be made it
  // stays null, and kept() then passes only space, hyphen and underscore.
  static const locale_t locale = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

std::uint32_t decode(const unsigned char* p, std::size_t length) {
  if (length == 1) return p[0];
  // The mask strips the length marker: for 0xC3 0xA9 it is 0x1F, leaving 3, and (3 << 6) | 0x29
  // gives 0xE9.
  std::uint32_t cp = p[0] & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (p[i] & 0x3F);
  return cp;
}

bool kept(std::uint32_t cp) {
  if (cp == ' ' || cp == '-' || cp == '_') return true;
  const locale_t locale = utf8_locale();
  return locale && iswalnum_l(static_cast<wint_t>(cp), locale) != 0;
}

}  // namespace

std::string clean_shared_title(std::string_view title) {
  std::string out;
  std::size_t count = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(title.data());
  // The limit counts kept characters, not bytes, so a cut never splits a sequence. Outer spaces
  // count too, though trimmed afterwards.
  for (std::size_t at = 0; at < title.size() && count < kMaxSharedTitle;) {
    const std::size_t length = p[at] < 0x80 ? 1 : json::utf8_sequence(p + at, title.size() - at);
    if (length == 0) {
      // Not UTF-8 (a chart's title always is): the byte is dropped.
      ++at;
      continue;
    }
    if (kept(decode(p + at, length))) {
      out.append(title.substr(at, length));
      ++count;
    }
    at += length;
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string shared_chart_file_name(std::string_view title, std::string_view id) {
  std::string name = clean_shared_title(title);
  name += " [";
  name += id;
  name += "].json";
  return name;
}

}  // namespace share
