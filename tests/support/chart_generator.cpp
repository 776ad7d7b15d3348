/*
 * Builds charts for tests, either at random from a seed or plain and fixed. random_chart draws the
 * chart's settings first, then bar after bar, passing one Gen to the helpers so that a single
 * random sequence feeds them. The length of the current bar in ticks is carried through that loop
 * and bounds where notes, rests and chord onsets may fall. The finished chart goes through the
 * model's normalisation, and a refusal ends the program, since it means the helpers broke one of
 * the model's rules.
 */
#include "support/chart_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>

#include "notation/base64.h"

namespace test_support {

namespace {

using notation::NoteDuration;

// Each draw advances the one engine, so adding, removing or reordering a draw changes what the
// later ones give for the same seed.
class Gen {
 public:
  explicit Gen(std::uint64_t seed) : rng_(seed) {}

  // An empty range gives 0; without the check n - 1 would wrap round to the largest value.
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
  std::int64_t between(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
  }
  // True once in `one_in` draws on average: chance(4) holds when a draw from 0 to 3 gives 0.
  bool chance(unsigned one_in) { return below(one_in) == 0; }
  double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[below(N)];
  }

  // Text of up to `max` characters drawn from pieces that stress the writers
  // and the character counts: quotes, backslashes, multi-byte characters.
  std::string text(std::size_t max, bool controls) {
    static const char* plain[] = {"a", "Z", "7", " ", "/", "-", "é", "ß", "Δ", "♭", "♯", "“", "日", "𝄞", "\"",
                                  "\\", "·", "ø"};
    static const char* control[] = {"\t", "\n", "\r", "\x01", "\x1f", "\x7f", "\u0085", "\u2028"};
    // The count is of pieces, each a single code point of up to four bytes, so the byte length can
    // exceed `max`. Zero is possible and gives an empty text.
    const std::size_t n = below(max + 1);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += controls && chance(12) ? pick(control) : pick(plain);
    return out;
  }

 private:
  std::mt19937_64 rng_;
};

constexpr const char* kRoots[] = {"A", "B", "C", "D", "E", "F", "G"};
constexpr const char* kTensions[] = {"add2", "sus2", "add4", "sus4", "b5", "6",   "7",  "9",
                                     "b9",   "#9",   "11",   "b11",  "#11", "13", "b13", "#13"};
constexpr const char* kDynamics[] = {"pp", "p", "mp", "mf", "f", "ff"};
constexpr const char* kArticulations[] = {"accent", "tenuto", "marcato", "staccato"};
constexpr const char* kExtensions[] = {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "bmp"};
constexpr notation::TimeSignature kMeters[] = {{4, 4}, {3, 4}, {6, 8}, {7, 8}, {2, 4}, {5, 4}, {12, 8}, {2, 2},
                                               {1, 16}, {8, 1}, {32, 4}, {9, 16}};

std::int16_t spelling_for(std::uint8_t pitch, Gen& g) {
  // The letter at or just below the pitch class: at most a sharp away.
  static constexpr int kLetterOf[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
  // Steps count letters, seven to an octave, with C of octave 0 at step 0. Pitch 61 is in octave 4
  // and maps to letter 0, so its step is 28, a C to be sharpened; one step up, 29, spells it as a
  // D flat. Pitches below 12 give octave -1 and negative steps, hence the signed result.
  const int octave = pitch / 12 - 1;
  int step = 7 * octave + kLetterOf[pitch % 12];
  if (g.chance(4)) step += 1;  // the letter above: a flat or double flat
  return static_cast<std::int16_t>(step);
}

notation::ScoreSource random_source(Gen& g) {
  notation::ScoreSource s;
  if (!g.chance(3)) s.import_state = notation::ImportState(static_cast<notation::ImportState::Value>(g.below(5)));
  if (g.chance(3)) s.import_error = g.text(60, true);
  s.handwritten = g.chance(2);
  if (g.chance(3)) s.recognition_engine = "geometric";
  if (g.chance(3)) s.geometry_result = std::string(R"({"pages":[1,2],"note":"é"})");
  for (std::size_t n = g.below(5); n > 0; --n) s.book_pages.push_back(static_cast<std::uint32_t>(g.between(1, 2048)));
  if (g.chance(3)) {
    std::string digest;
    // The string has 22 digits, in both cases for the letters, so 0 to 21 reaches each one but not
    // the terminator.
    for (int i = 0; i < 64; ++i) digest += "0123456789abcdefABCDEF"[g.below(22)];
    s.book_sha256 = digest;
  }
  s.extension = g.pick(kExtensions);
  std::string bytes;
  // Any byte value may occur, zero included, and lengths from 0 to 47 cover each kind of base64
  // padding.
  for (std::size_t n = g.below(48); n > 0; --n) bytes.push_back(static_cast<char>(g.below(256)));
  s.data = notation::base64::encode(bytes);
  s.transcription_pending = g.chance(2);
  return s;
}

notation::MidiNote random_note(Gen& g, std::uint64_t staff, std::uint8_t voice, std::uint32_t start,
                               NoteDuration duration, std::uint8_t pitch) {
  notation::MidiNote n;
  n.voice = voice;
  n.staff = staff;
  n.start = start;
  n.duration = duration;
  n.pitch = pitch;
  n.velocity = static_cast<std::uint8_t>(g.between(1, 127));
  if (g.chance(6)) n.tie = true;
  if (g.chance(6)) n.slur = true;
  if (g.chance(5)) n.lyric = g.text(12, false);
  if (g.chance(6)) n.dynamic = g.pick(kDynamics);
  if (g.chance(6)) n.articulation = g.pick(kArticulations);
  if (g.chance(2)) n.spelling = spelling_for(pitch, g);
  return n;
}

// Fills a few staff-and-voice lanes of a bar with notes, chords and rests in
// sequence, so that nothing overlaps within a lane.
void fill_events(Gen& g, notation::MeasureNotation& m, std::uint32_t bar_ticks, std::size_t staves) {
  const std::size_t lanes = 1 + g.below(3);
  std::set<std::pair<std::uint64_t, std::uint8_t>> used;
  for (std::size_t l = 0; l < lanes; ++l) {
    const std::uint64_t staff = g.below(staves);
    const auto voice = static_cast<std::uint8_t>(g.chance(2) ? 0 : g.below(4));
    // A lane drawn twice is skipped, not filled again, because a second pass would start over and
    // could overlap the first. The bar then has fewer lanes than drawn.
    if (!used.insert({staff, voice}).second) continue;
    // Starts on a multiple of 10 in the first half of the bar: with 1920 ticks the draw is 0 to
    // 96, so the lane begins between 0 and 960.
    std::uint32_t at = static_cast<std::uint32_t>(g.below(bar_ticks / 20 + 1)) * 10;
    for (int k = 0; k < 12; ++k) {
      const NoteDuration d(static_cast<NoteDuration::Value>(g.below(NoteDuration::kCount)));
      // An event may end exactly on the bar line. The first one that would cross it ends the lane,
      // even if a shorter one could still fit.
      if (at + d.ticks() > bar_ticks) break;
      if (g.chance(4)) {
        m.rests.push_back({voice, staff, at, d});
      } else {
        // The set keeps the pitches of a chord distinct; a repeated draw only makes the chord
        // smaller.
        std::set<std::uint8_t> pitches;
        for (std::size_t p = 1 + g.below(3); p > 0; --p) pitches.insert(static_cast<std::uint8_t>(g.between(0, 127)));
        for (std::uint8_t pitch : pitches) m.notes.push_back(random_note(g, staff, voice, at, d, pitch));
      }
      // The next event starts where this one ends, or 10 or 20 ticks later, so gaps without a rest
      // occur too.
      at += d.ticks() + static_cast<std::uint32_t>(g.below(3)) * 10;
    }
  }
  // Stored order is free; shuffle so readers and checks see any order.
  for (std::size_t i = m.notes.size(); i > 1; --i) std::swap(m.notes[i - 1], m.notes[g.below(i)]);
}

notation::SignatureChanges random_changes(Gen& g, std::size_t staves) {
  notation::SignatureChanges c;
  if (g.chance(2)) c.key = notation::KeySignature{static_cast<std::int8_t>(g.between(-7, 7))};
  if (g.chance(2)) c.meter = g.pick(kMeters);
  // Only staves that exist get an entry, as the index is the key.
  for (std::size_t s = 0; s < staves; ++s) {
    if (g.chance(4)) c.clefs[s] = notation::Clef(static_cast<notation::Clef::Value>(g.below(3)));
    if (g.chance(5)) c.staffKeys[s] = notation::KeySignature{static_cast<std::int8_t>(g.between(-7, 7))};
  }
  return c;
}

model::Chord random_chord(Gen& g) {
  model::Chord c;
  c.root = g.pick(kRoots);
  c.quality = std::string(model::kChordQualities[g.below(model::kChordQualities.size())].id);
  // With 480 ticks to a beat, the shortest chord lasts one tick.
  c.beats = g.real(1.0 / 480.0, 32.0);
  // A chord of this quality keeps only its root and beats, with no accidental, tensions or bass.
  if (c.quality == "none") return c;
  if (g.chance(3)) c.accidental = g.chance(2) ? "#" : "b";
  // One chord in ten may take up to 16 tensions, which is the whole table.
  const std::size_t count = g.chance(10) ? g.below(17) : g.below(4);
  std::vector<std::string> all(std::begin(kTensions), std::end(kTensions));
  for (std::size_t i = 0; i < count; ++i) {
    // Each pick comes from the part not yet used and is swapped to the front, so no tension
    // repeats: the first is drawn from 16, the second from the other 15.
    const std::size_t j = i + g.below(all.size() - i);
    std::swap(all[i], all[j]);
    c.tensions.push_back(all[i]);
  }
  if (g.chance(4)) c.bass = std::string(g.pick(kRoots)) + (g.chance(2) ? "" : g.chance(2) ? "#" : "b");
  return c;
}

void add_chords(Gen& g, model::Bar& bar, std::uint32_t bar_ticks) {
  const std::size_t n = 1 + (g.chance(8) ? g.below(16) : g.below(4));
  for (std::size_t i = 0; i < n; ++i) bar.varovi.push_back(random_chord(g));
  // The loop below needs n - 1 different ticks between 1 and bar_ticks - 1. In a bar with fewer
  // ticks than chords it would never end.
  if (n < 2 || !g.chance(3) || bar_ticks < n) return;
  // Strictly increasing onsets; a chord that keeps no explicit start lies
  // between its anchors, which stay in order since the gaps are at least one
  // tick per chord.
  std::set<std::uint32_t> ticks;
  while (ticks.size() < n - 1) ticks.insert(static_cast<std::uint32_t>(g.between(1, bar_ticks - 1)));
  std::size_t i = 1;
  for (std::uint32_t t : ticks) {
    // The index moves on even when no start is set, so a chord that gets one takes the tick of its
    // own rank.
    if (!g.chance(3)) bar.varovi[i].start = t;
    ++i;
  }
  // Zero lies before the drawn ticks, which begin at 1, so the order holds.
  if (g.chance(4)) bar.varovi[0].start = 0;
}

}  // namespace

model::Chart random_chart(std::uint64_t seed, ChartOptions options) {
  Gen g(seed);
  model::Chart c;
  c.version = static_cast<std::uint32_t>(g.between(1, 10));
  c.title = g.text(60, options.control_characters);
  c.zoom = static_cast<float>(g.real(35.0, 240.0));
  if (g.chance(4)) {
    c.meter = "custom";
    c.beatsPerBar = g.chance(2) ? 2.5 : g.real(0.25, 32.0);
  } else {
    const notation::TimeSignature m = g.pick(kMeters);
    c.meter = std::to_string(m.numerator) + "/" + std::to_string(m.denominator);
    c.beatsPerBar = m.quarter_notes();
  }
  c.fixedBarsPerRow = g.chance(2);
  c.barsPerRow = static_cast<std::uint8_t>(g.between(1, 16));
  if (options.notation) {
    c.notation.visible = g.chance(2);
    c.notation.staves.resize(1 + g.below(notation::kMaxStaves));
    for (auto& staff : c.notation.staves) staff.clef = notation::Clef(static_cast<notation::Clef::Value>(g.below(3)));
    c.notation.key = notation::KeySignature{static_cast<std::int8_t>(g.between(-7, 7))};
  }
  // When an option is off its draws are not made, so the same seed then gives a different chart,
  // not the same one with parts removed.
  if (options.source && g.chance(3)) c.notation.source = random_source(g);

  const std::size_t staves = c.notation.staves.size();
  // A custom bar of 2.5 beats has 1200 ticks. Rounding is needed because a random length seldom
  // falls on a whole tick.
  auto ticks = static_cast<std::uint32_t>(std::llround(c.beatsPerBar * 480.0));
  const std::size_t bars = 1 + g.below(options.max_bars);
  for (std::size_t b = 0; b < bars; ++b) {
    model::Bar bar;
    bar.barline = g.chance(4) ? model::Barline::Double : model::Barline::Single;
    if (g.chance(3)) bar.section = (g.chance(3) ? "  " : "") + g.text(30, false) + (g.chance(3) ? " \u00a0" : "");
    if (options.notation) {
      notation::MeasureNotation& m = bar.notation;
      if (g.chance(4)) m.signatures = random_changes(g, staves);
      // A new meter holds for the following bars as well, until another replaces it. It must be
      // read before the events and chords are placed, since both are fitted to this length.
      if (m.signatures.meter) ticks = m.signatures.meter->bar_ticks();
      if (g.chance(2)) fill_events(g, m, ticks, staves);
      if (g.chance(8)) m.repeatStart = true;
      if (g.chance(8)) m.repeatEnd = true;
      if (g.chance(8)) m.ending = static_cast<std::uint8_t>(g.between(1, 16));
      for (std::size_t r = g.chance(6) ? 1 + g.below(3) : 0; r > 0; --r) m.review.push_back(g.text(40, options.control_characters));
    }
    add_chords(g, bar, ticks);
    c.bars.push_back(std::move(bar));
  }
  auto normalized = model::Chart::normalize(std::move(c));
  if (!normalized) {
    // The seed is printed so that the failing chart can be built again.
    std::fprintf(stderr, "random_chart(%llu) built an invalid chart: %s\n", static_cast<unsigned long long>(seed),
                 normalized.error().c_str());
    std::abort();
  }
  return std::move(*normalized);
}

model::Chart plain_chart(std::size_t bars, std::size_t staves) {
  model::Chart c;
  c.notation.staves.resize(staves);
  for (std::size_t i = 0; i < bars; ++i) {
    model::Bar b;
    b.varovi = {model::Chord::make("C", "major", 4)};
    c.bars.push_back(b);
  }
  return *model::Chart::normalize(c);
}

}  // namespace test_support
