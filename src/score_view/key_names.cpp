/*
 * Names a major key from its count of fifths: key_name looks up a table running from seven flats
 * to seven sharps, and key_short_name cuts the ending off that result.
 */
#include "score_view/key_names.h"

#include <array>

namespace score_view {

namespace {

constexpr std::array<std::string_view, 15> kNames = {
    "C♭ major", "G♭ major", "D♭ major", "A♭ major", "E♭ major", "B♭ major", "F major", "C major",
    "G major",  "D major",  "A major",  "E major",  "B major",  "F♯ major", "C♯ major",
};

constexpr std::string_view kInvalid = "Invalid key signature";
constexpr std::string_view kMajor = " major";

}  // namespace

std::string_view key_name(int fifths) {
  if (fifths < -7 || fifths > 7) return kInvalid;
  // The offset puts C major, 0 fifths, at index 7; -2 gives index 5, B♭ major.
  return kNames[static_cast<std::size_t>(fifths + 7)];
}

std::string_view key_short_name(int fifths) {
  const std::string_view name = key_name(fifths);
  if (!name.ends_with(kMajor)) return name;
  return name.substr(0, name.size() - kMajor.size());
}

}  // namespace score_view
