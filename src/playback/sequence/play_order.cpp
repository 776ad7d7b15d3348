// The order in which bars are played: each repeated section once per pass,
// the bars of ending k only in pass k.
#include <algorithm>

#include "playback/sequence/sequence.h"

namespace playback::sequence {

namespace {

constexpr std::size_t kMaxPasses = 16;

const notation::MeasureNotation& marks(const Bars& bars, std::size_t i) { return bars[i].notation; }

bool in_first_pass(const notation::MeasureNotation& m) { return !m.ending || *m.ending == 1; }

// One past the section of a repeat end at `j`: the ending bars that follow it,
// up to the next repeat start.
std::size_t section_end(const Bars& bars, std::size_t j) {
  std::size_t e = j + 1;
  while (e < bars.size() && marks(bars, e).ending && !marks(bars, e).repeatStart) ++e;
  return e;
}

// The largest ending number of the section; 2 when it has none or only 1.
std::size_t passes(const Bars& bars, std::size_t a, std::size_t e) {
  std::size_t most = 0;
  for (std::size_t i = a; i < e; ++i) {
    if (const auto& ending = marks(bars, i).ending) most = std::max<std::size_t>(most, *ending);
  }
  return std::clamp<std::size_t>(most, 2, kMaxPasses);
}

}  // namespace

std::vector<std::uint64_t> play_order(const Bars& bars) {
  std::vector<std::uint64_t> order;
  order.reserve(bars.size());
  std::size_t a = 0;
  std::size_t j = 0;
  while (j < bars.size()) {
    const notation::MeasureNotation& m = marks(bars, j);
    if (m.repeatStart) a = j;
    if (in_first_pass(m)) order.push_back(j);
    if (!m.repeatEnd) {
      ++j;
      continue;
    }
    const std::size_t e = section_end(bars, j);
    const std::size_t p = passes(bars, a, e);
    for (std::size_t f = 2; f <= p; ++f) {
      for (std::size_t i = a; i < e; ++i) {
        const auto& ending = marks(bars, i).ending;
        if (!ending || *ending == f) order.push_back(i);
      }
    }
    a = e;
    j = e;
  }
  return order;
}

}  // namespace playback::sequence
