#include "notation/spelling.h"

#include <cstdlib>
#include <tuple>

namespace notation {

namespace {

// Letters in the order in which sharp keys raise them; flat keys lower them
// in the reverse order.
constexpr int kSharpOrder[] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B

int position_in_sharp_order(int letter) {
  for (int i = 0; i < 7; ++i) {
    if (kSharpOrder[i] == letter) return i;
  }
  return 7;
}

}  // namespace

int key_alteration(int letter, int fifths) {
  const int sharp_rank = position_in_sharp_order(letter);
  if (fifths > 0) return sharp_rank < fifths ? 1 : 0;
  if (fifths < 0) return 6 - sharp_rank < -fifths ? -1 : 0;
  return 0;
}

std::int16_t spell_pitch(std::uint8_t pitch, std::int8_t fifths) {
  const int p = pitch;
  const int base = 7 * (p / 12);
  // From the C an octave below the pitch's octave to the B an octave above it.
  int best = base - 14;
  std::tuple<int, int, int> best_keys{1 << 30, 0, 0};
  for (int s = base - 14; s <= base + 6; ++s) {
    const int a = p - natural_pitch(s);
    const int c = key_alteration(step_letter(s), fifths);
    const bool against_key = (a > 0 && fifths < 0) || (a < 0 && fifths >= 0);
    const std::tuple<int, int, int> keys{std::abs(a - c), std::abs(a), against_key ? 1 : 0};
    if (keys < best_keys) {
      best = s;
      best_keys = keys;
    }
  }
  return static_cast<std::int16_t>(best);
}

std::optional<std::uint8_t> pitch_at_step(std::int16_t step, std::int8_t fifths) {
  const int p = natural_pitch(step) + key_alteration(step_letter(step), fifths);
  if (p < 0 || p > 127) return std::nullopt;
  return static_cast<std::uint8_t>(p);
}

}  // namespace notation
