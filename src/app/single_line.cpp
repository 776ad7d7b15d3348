#include "app/single_line.h"

#include <string>
#include <vector>

namespace app {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// The byte offset just past the UTF-8 character that starts at `at`.
std::size_t next_boundary(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::shared_ptr<const paint::TextLayout> single_line_job(const paint::TextMeasurer& fonts, std::string_view text,
                                                         paint::TextFormat format, float width) {
  // One row: a line break would start another.
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  auto whole = paint::layout_shared(fonts, line, format);
  if (whole->size.x <= width) return whole;
  // The widest start that fits with the ellipsis, by halving over the
  // character boundaries.
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0; at < line.size(); at = next_boundary(line, at)) cuts.push_back(at);
  std::size_t lo = 0, hi = cuts.size();  // cuts[lo] fits; none at or above hi is known to
  auto fits = [&](std::size_t i) {
    return paint::layout_text(fonts, line.substr(0, cuts[i]) + std::string(kEllipsis), format).size.x <= width;
  };
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    if (fits(mid)) lo = mid; else hi = mid;
  }
  return paint::layout_shared(fonts, line.substr(0, cuts[lo]) + std::string(kEllipsis), format);
}

}  // namespace app
