// The tension rules: folding sixths and suspensions into the quality and
// back, the two suspensions excluding each other, and the button labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chord_controls/tension_rules.h"

namespace {

using chord_controls::quality_label;
using chord_controls::quality_without;
using chord_controls::toggle_tension;

// One step of a case; the steps of a case are applied to the same chord one after another.
struct Switch {
  std::string tension;
  bool on;
};

// Tensions are set directly and not through toggle_tension, so a case can start from a list with a
// repeated entry or from a no-chord that has tensions.
model::Chord chord(std::string quality, std::vector<std::string> tensions = {}) {
  model::Chord c = model::Chord::make("C", std::move(quality), 4);
  c.tensions = std::move(tensions);
  return c;
}

TEST(TensionRules, BuiltInTensionsAndTheirBaseQualities) {
  // An empty base means the tension is not part of the quality. Otherwise the base is what remains
  // without it, and it need not be a triad: 7sus4 without sus4 is 7.
  const struct {
    const char* quality;
    const char* tension;
    std::optional<std::string_view> base;
  } cases[] = {
      {"6", "6", "major"},          {"sus2", "sus2", "major"}, {"sus4", "sus4", "major"},
      {"7sus4", "sus4", "7"},       {"minor6", "6", "minor"},  {"halfDim7", "b5", "minor7"},
      {"major", "6", std::nullopt}, {"6", "sus4", std::nullopt}, {"7sus4", "sus2", std::nullopt},
      {"minor7", "b5", std::nullopt}, {"none", "6", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quality_without(c.quality, c.tension), c.base) << c.quality << " without " << c.tension;
  }
}

TEST(TensionRules, SwitchesInOrder) {
  // A switch can move a tension between the quality and the list, so each case states both
  // results. On a dominant, sus4 on gives 7sus4 with an empty list; sus2 on then returns the
  // quality to 7 and puts sus2 in the list.
  const struct {
    const char* name;
    model::Chord start;
    std::vector<Switch> switches;
    std::string quality;
    std::vector<std::string> tensions;
  } cases[] = {
      {"a sixth folds into a major chord and back", chord("major"), {{"6", true}}, "6", {}},
      {"and unfolds again", chord("major"), {{"6", true}, {"6", false}}, "major", {}},
      {"sus4 on a dominant", chord("7"), {{"sus4", true}}, "7sus4", {}},
      {"then sus2 drops the sus4 and is listed", chord("7"), {{"sus4", true}, {"sus2", true}}, "7", {"sus2"}},
      {"sus4 over a folded sus2", chord("sus2"), {{"sus4", true}}, "sus4", {}},
      {"a listed sus4 goes when sus2 folds in", chord("major", {"sus4"}), {{"sus2", true}}, "sus2", {}},
      {"the flat five unfolds a half-diminished chord", chord("halfDim7"), {{"b5", false}}, "minor7", {}},
      {"but is listed on a minor seventh", chord("minor7"), {{"b5", true}}, "minor7", {"b5"}},
      {"a sixth on a diminished chord is listed", chord("dim"), {{"6", true}}, "dim", {"6"}},
      {"a sixth on a minor chord folds", chord("minor"), {{"6", true}}, "minor6", {}},
      {"a tension listed twice goes at once", chord("7", {"9", "b13", "9"}), {{"9", false}}, "7", {"b13"}},
      {"switching on what is on changes nothing", chord("7", {"9"}), {{"9", true}}, "7", {"9"}},
      {"a built-in tension is on", chord("6"), {{"6", true}}, "6", {}},
      {"switching off what is off changes nothing", chord("7", {"9"}), {{"13", false}}, "7", {"9"}},
      {"new tensions go at the end", chord("7", {"9"}), {{"#11", true}, {"13", true}}, "7", {"9", "#11", "13"}},
      {"a no-chord never changes", chord("none", {"9"}), {{"6", true}, {"9", false}, {"sus4", true}}, "none", {"9"}},
  };
  for (const auto& c : cases) {
    model::Chord changed = c.start;
    // The order matters, since each switch starts from what the previous one left. Folding is also
    // not always reversible: b5 off turns halfDim7 into minor7, but b5 on over minor7 is listed
    // and does not bring halfDim7 back.
    for (const Switch& s : c.switches) toggle_tension(changed, s.tension, s.on);
    EXPECT_EQ(changed.quality, c.quality) << c.name;
    EXPECT_EQ(changed.tensions, c.tensions) << c.name;
    EXPECT_EQ(changed.root, "C") << c.name;
  }
}

TEST(TensionRules, QualityLabels) {
  // A label is the spelled-out name, then the symbols after middle dots where there are any; an id
  // without an entry, such as "lydian", comes back unchanged. The escapes take exactly four hex
  // digits, so a 7 or 6 right after one is a separate character.
  const std::pair<const char*, const char*> cases[] = {
      {"major", "Major"},
      {"minor", "Minor \u00b7 \u2212"},
      {"halfDim7", "Half-diminished \u00b7 \u00f87"},
      {"augMaj7", "Augmented major seventh \u00b7 +\u03947 \u00b7 +\u03947"},
      {"minor6", "Minor 6 \u00b7 \u22126"},
      {"none", "No chord \u00b7 N.C."},
      {"7sus4", "7 sus 4 \u00b7 7sus4"},
      {"lydian", "lydian"},
      {"", ""},
  };
  for (const auto& [id, label] : cases) EXPECT_EQ(quality_label(id), label) << id;
}

}  // namespace
