/*
 * Builds a chord symbol by laying its parts out from left to right. chord_symbol reduces a model
 * chord to plain texts, chord_layout_job gives each part a size and a drop in fractions of the
 * font size f, and append_run measures the part, places it at job.x and moves job.x on by its
 * width. The order of the calls is therefore the order on screen, and the first non-empty run also
 * fixes the edge on which later JazzSymbols runs sit.
 */
#include "chart_view/chord_layout.h"

#include <algorithm>
#include <cassert>

namespace chart_view {

namespace {

constexpr std::string_view kFlat = "\xE2\x99\xAD";        // U+266D
constexpr std::string_view kSharp = "\xE2\x99\xAF";       // U+266F
constexpr std::string_view kMinusSign = "\xE2\x88\x92";   // U+2212
constexpr std::string_view kDelta = "\xCE\x94";           // U+0394

// The search goes on after each match, so inserted text is not searched again. `from` must not be
// empty, or the loop would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t hit = text.find(from, at);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(at, hit - at)).append(to);
    at = hit + from.size();
  }
  out.append(text.substr(at));
  return out;
}

// The lower edge of the run's drawn glyphs; the bottom of its line box when
// nothing in it has ink.
float ink_bottom(const paint::TextLayout& run) { return run.ink.is_finite() ? run.ink.max.y : run.size.y; }

// Splits the symbol at each delta and puts the triangle glyph there: "+Δ7" becomes "+", the
// triangle and "7". Empty pieces, as before a leading delta, are ignored by append_run.
void append_quality(ChordLayoutJob& job, std::string_view symbol, float f) {
  const std::string text = replace_all(symbol, kMinusSign, "-");
  std::size_t at = 0;
  // Equality is allowed because a delta at the very end leaves `at` equal to the size; the last
  // round then adds an empty piece and stops.
  while (at <= text.size()) {
    const std::size_t delta = text.find(kDelta, at);
    const bool triangle = delta != std::string::npos;
    const std::size_t end = triangle ? delta : text.size();
    append_run(job, std::string_view(text).substr(at, end - at), paint::FontFamily::Jazz, 0.75f * f, 0.19f * f);
    if (!triangle) break;
    append_run(job, kMajorSeventhTriangle, paint::FontFamily::JazzSymbols, 1.02f * f, 0.02f * f);
    at = delta + kDelta.size();
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

}  // namespace

// Each lower-case b becomes a flat, so only note names, accidentals and tensions belong here: "Bb"
// keeps its capital and gives "B♭".
std::string with_accidental_signs(std::string_view text) {
  return replace_all(replace_all(text, "b", kFlat), "#", kSharp);
}

void append_run(ChordLayoutJob& job, std::string_view text, paint::FontFamily family, float size, float y_offset) {
  assert(job.measurer && "a chord layout job needs a measurer");
  if (text.empty()) return;
  auto run = paint::layout_shared(*job.measurer, text, {family, size, job.ink});
  const float bottom = ink_bottom(*run);
  if (!job.reference) job.reference = bottom;
  // With the reference at 30 and this run's ink ending at 34, the offset is -4. A symbols run that
  // comes first set the reference itself and gets 0.
  if (family == paint::FontFamily::JazzSymbols) y_offset = *job.reference - bottom;
  job.height = std::max(job.height, run->size.y + y_offset);
  // Read before the run is moved into its piece.
  const float width = run->size.x;
  job.pieces.push_back({std::move(run), {job.x, y_offset}});
  job.x += width;
}

ChordLayout chord_layout_job(const paint::TextMeasurer& fonts, const ChordSymbol& chord, float f, paint::Color ink) {
  ChordLayoutJob job{&fonts, ink, {}, 0, 0, std::nullopt};
  if (chord.no_chord) {
    append_run(job, "N.C.", paint::FontFamily::Jazz, 0.85f * f, 0.1f * f);
  } else {
    append_run(job, chord.root, paint::FontFamily::Jazz, f, 0);
    append_run(job, with_accidental_signs(chord.accidental), paint::FontFamily::Jazz, 0.78f * f, 0.16f * f);
    if (chord.quality_symbol) append_quality(job, *chord.quality_symbol, f);
    if (!chord.tensions.empty()) {
      std::string text = "(";
      // Tensions "b9" and "#11" come out as "(♭9,♯11)".
      text.append(with_accidental_signs(join(chord.tensions, ","))).push_back(')');
      append_run(job, text, paint::FontFamily::Jazz, 0.47f * f, 0);
    }
    if (chord.bass) {
      std::string text = "/";
      text.append(with_accidental_signs(*chord.bass));
      append_run(job, text, paint::FontFamily::Jazz, 0.65f * f, 0.29f * f);
    }
  }
  // A minimum keeps narrow or empty symbols from collapsing: at f = 40 the size is at least 32 by
  // 44.
  return {std::move(job.pieces), {std::max(job.x, 0.8f * f), std::max(job.height, 1.1f * f)}};
}

ChordSymbol chord_symbol(const model::Chord& chord) {
  ChordSymbol symbol;
  symbol.no_chord = chord.quality == "none";
  if (symbol.no_chord) return symbol;
  symbol.root = chord.root;
  symbol.accidental = chord.accidental;
  if (const auto q = model::quality(chord.quality)) symbol.quality_symbol = std::string(q->symbol);
  symbol.tensions = chord.tensions;
  if (!chord.bass.empty()) symbol.bass = chord.bass;
  return symbol;
}

ChordLayout chord_layout_job(const paint::TextMeasurer& fonts, const model::Chord& chord, float f, paint::Color ink) {
  return chord_layout_job(fonts, chord_symbol(chord), f, ink);
}

}  // namespace chart_view
