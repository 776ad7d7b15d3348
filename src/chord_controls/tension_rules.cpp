/*
 * Switches a tension on a chord that may hold it in either of two forms: as an entry in its
 * tensions, or folded into its quality as kFolds lists. toggle_tension applies or undoes a fold
 * through folded_quality and quality_without, which search the table in opposite directions, and
 * uses the list where no fold exists. quality_without also tells whether a tension is part of a
 * quality.
 */
#include "chord_controls/tension_rules.h"

#include <algorithm>
#include <array>

namespace chord_controls {

namespace {

struct Fold {
  std::string_view base;     // the quality without the tension
  std::string_view tension;  // built into `folded`
  std::string_view folded;
};

// Switching `tension` on for `base` gives `folded`; switching it off for
// `folded` gives `base`. "halfDim7" unfolds only: ♭5 on a minor seventh is
// written as a tension.
constexpr std::array<Fold, 6> kFolds = {{
    {"major", "6", "6"},
    {"major", "sus2", "sus2"},
    {"major", "sus4", "sus4"},
    {"7", "sus4", "7sus4"},
    {"minor", "6", "minor6"},
    {"minor7", "b5", "halfDim7"},
}};

std::optional<std::string_view> folded_quality(std::string_view base, std::string_view tension) {
  if (base == "minor7") return std::nullopt;
  for (const Fold& f : kFolds) {
    if (f.base == base && f.tension == tension) return f.folded;
  }
  return std::nullopt;
}

bool listed(const model::Chord& chord, std::string_view tension) {
  return std::find(chord.tensions.begin(), chord.tensions.end(), tension) != chord.tensions.end();
}

bool is_suspension(std::string_view tension) { return tension == "sus2" || tension == "sus4"; }

// Switching on one suspension drops the other, listed or folded.
void drop_suspensions(model::Chord& chord) {
  std::erase_if(chord.tensions, [](const std::string& t) { return is_suspension(t); });
  if (chord.quality == "7sus4") {
    chord.quality = "7";
  } else if (chord.quality == "sus2" || chord.quality == "sus4") {
    chord.quality = "major";
  }
}

}  // namespace

std::optional<std::string_view> quality_without(std::string_view quality, std::string_view tension) {
  for (const Fold& f : kFolds) {
    if (f.folded == quality && f.tension == tension) return f.base;
  }
  return std::nullopt;
}

void toggle_tension(model::Chord& chord, std::string_view tension, bool on) {
  if (chord.quality == "none") return;
  const std::optional<std::string_view> base = quality_without(chord.quality, tension);
  const bool is_on = base.has_value() || listed(chord, tension);
  // Already in the wanted state, so a repeated call adds no duplicate entry.
  if (is_on == on) return;
  if (!on) {
    std::erase(chord.tensions, tension);
    if (base) chord.quality = std::string(*base);
    return;
  }
  // Has to come before the fold, which needs the plain base: on "sus4", sus2 first restores
  // "major" and then folds to "sus2"; on "7sus4" it leaves "7", which has no fold for sus2, so
  // sus2 is listed.
  if (is_suspension(tension)) drop_suspensions(chord);
  if (const std::optional<std::string_view> folded = folded_quality(chord.quality, tension)) {
    chord.quality = std::string(*folded);
  } else {
    chord.tensions.emplace_back(tension);
  }
}

std::string quality_label(std::string_view quality) {
  const std::optional<model::ChordQuality> row = model::quality(quality);
  // A quality that model::quality does not find is shown by its own text.
  if (!row) return std::string(quality);
  std::string label(row->name);
  if (!row->symbol.empty()) label.append(" \u00b7 ").append(row->symbol);
  return label;
}

}  // namespace chord_controls
