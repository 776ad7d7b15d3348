// The chart text format.
//
//   characters ............ Unicode white space, trimming, ASCII case
//   token level ........... typography, "@" lengths, N.C., root, bass,
//                           tensions, modifiers, the suffix table
//   bar level ............. tokeniser, lengths within a bar
//   text level ............ Chart::parse_text
//   printing .............. append_bar_text (Chart::to_text in chart.h)
#include "model/chart_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "json/message.h"
#include "notation/text.h"

namespace model {

namespace {

// --- Characters --------------------------------------------------------------------

bool is_space_at(std::string_view text, std::size_t& i) { return notation::is_unicode_space(notation::next_char(text, i)); }

// Returns a view into the argument, so the argument must outlive the result. Both passes run
// forward, since a white space character may take several bytes and cannot be recognised by
// stepping back one byte. For "  a b " begin becomes 2 and end 5, which gives "a b". A blank text
// gives an empty view.
std::string_view trimmed(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    // is_space_at moves its index even past a character that is not white space. The copy keeps
    // begin in front of the first visible character.
    if (!is_space_at(text, next)) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t i = begin; i < text.size();) {
    // The call has already moved i past the character, so end lands just after the last visible
    // one.
    if (!is_space_at(text, i)) end = i;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trimmed(text).empty(); }

// Touches a to z only and ignores the locale, so the bytes of a multi-byte character come through
// unchanged.
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// --- Token level -----------------------------------------------------------------------

std::string unrecognized_chord(std::string_view token) {
  std::string out = "Unrecognized chord: \u201c";
  out.append(token).append("\u201d.");
  return out;
}

// Music signs and look-alike characters become the ones the suffix table
// and the accidentals are written with.
std::string map_typography(std::string_view text) {
  // Characters are decoded one at a time, and whatever is not listed is copied byte for byte from
  // its span. "B♭7" becomes "Bb7", and the triangle in "C△7" becomes the Greek delta used in
  // kSuffixes. New rows in that table must be written in the mapped form, or typed text will not
  // match them.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    switch (notation::next_char(text, i)) {
      case 0x266D: out.push_back('b'); break;
      case 0x266F: out.push_back('#'); break;
      case 0x2013:
      case 0x2212: out.push_back('-'); break;
      case 0x25B3: out.append("\u0394"); break;
      case 0x00D8: out.append("\u00f8"); break;
      case 0x00BA: out.append("\u00b0"); break;
      default: out.append(text.substr(at, i - at));
    }
  }
  return out;
}

// Digits, optionally "." and digits: no sign, exponent or bare point.
bool is_length_form(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  // The "1" only lets a text without a point pass the second digit test; it adds nothing to the
  // number. "2" and "1.5" pass, while "", "1." and ".5" fail.
  const std::string_view fraction = point == std::string_view::npos ? "1" : text.substr(point + 1);
  auto digits = [](std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); };
  return digits(whole) && digits(fraction);
}

// The form test has to come before from_chars, which by itself would accept "-1", "1e2" and "inf".
std::expected<double, std::string> parse_length(std::string_view text) {
  if (!is_length_form(text)) return std::unexpected("Invalid chord duration.");
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    // Only a value too small or too large for a double gets here.
    return std::unexpected(json::range_message("Duration", 1.0 / 480.0, 32.0));
  }
  // A well-formed number can still be out of range: "0" reaches this test and is refused as
  // shorter than 1/480 of a beat.
  if (auto range = check_chord_duration(value); !range) return std::unexpected(range.error());
  return value;
}

// Case is ignored and either dot may be left out, so "n.c" and "NC." both count.
bool is_no_chord(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), ascii_upper);
  return upper == "N.C." || upper == "N.C" || upper == "NC." || upper == "NC";
}

// A letter A to G, taken in upper case, with an optional "b" or "#".
std::optional<std::string> parse_bass(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string bass(text);
  // Upper-casing touches only the first character, so "bb" becomes "Bb" and the second "b" still
  // reads as a flat. An empty text, as in "C/", was refused above.
  bass[0] = ascii_upper(bass[0]);
  if (bass[0] < 'A' || bass[0] > 'G') return std::nullopt;
  if (bass.size() == 1) return bass;
  if (bass.size() == 2 && (bass[1] == 'b' || bass[1] == '#')) return bass;
  return std::nullopt;
}

// The pieces of a tension list, split at commas and white space.
std::expected<std::vector<std::string>, std::string> parse_tension_list(std::string_view inside) {
  // Works in two passes: the first refuses empty places between commas, the second splits. "9, 13"
  // and "9 13" both give "9" and "13", while "9,,13" and "9," are refused. The pieces are not
  // checked against the known tensions here; validate_chord does that.
  const std::string_view list = trimmed(inside);
  if (list.empty() || list.find_first_of("()") != std::string_view::npos) {
    return std::unexpected("Invalid tension list.");
  }
  for (std::size_t from = 0;;) {
    const std::size_t comma = list.find(',', from);
    // When no comma is left, comma - from is a huge count, and substr stops at the end of the
    // list.
    if (trimmed(list.substr(from, comma - from)).empty()) return std::unexpected("Invalid tension list.");
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  std::vector<std::string> tensions;
  std::string piece;
  for (std::size_t i = 0; i < list.size();) {
    const std::size_t at = i;
    if (is_space_at(list, i) || list[at] == ',') {
      // An empty piece here comes from neighbouring separators such as ", ", since the first pass
      // has refused real gaps. The clear() matters because a moved-from string has no specified
      // content.
      if (!piece.empty()) tensions.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.append(list.substr(at, i - at));
    }
  }
  if (!piece.empty()) tensions.push_back(std::move(piece));
  return tensions;
}

// A trailing "b5", else "add2" or "add4", moves from the suffix to the
// tensions; at most one.
void take_trailing_modifier(std::string_view& suffix, std::vector<std::string>& tensions) {
  // "m7b5" leaves "m7" and adds "b5", which validate_chord then turns into a half-diminished
  // chord. With "7b5add2" only "add2" is taken, and the remaining "7b5" finds no row. The modifier
  // joins tensions already read from parentheses, so "7b5(b5)" later fails as a duplicate.
  for (std::string_view modifier : {"b5", "add2", "add4"}) {
    if (suffix.ends_with(modifier)) {
      tensions.emplace_back(modifier);
      suffix.remove_suffix(modifier.size());
      return;
    }
  }
}

// One accepted spelling and the quality id it stands for. The id must exist in kChordQualities, or
// validate_chord refuses every chord that uses the row.
struct Suffix {
  std::string_view text;
  std::string_view quality;
  std::size_t implied;  // how many of "9", "11", "13", in that order
};

// The order matters, because Suffix::implied counts from the front: 2 means "9" and "11".
constexpr std::string_view kImpliedTensions[] = {"9", "11", "13"};

// Case is significant: "M" is major and "m" is minor. The empty text is the row for a bare letter
// such as "C". A trailing "b5", "add2" or "add4" is already removed when the lookup runs, so no
// row ends in one, while "#5" is not removed and has rows of its own.
constexpr Suffix kSuffixes[] = {
    {"", "major", 0},          {"M", "major", 0},          {"maj", "major", 0},
    {"m", "minor", 0},         {"-", "minor", 0},          {"min", "minor", 0},
    {"6", "6", 0},             {"M6", "6", 0},             {"maj6", "6", 0},
    {"m6", "minor6", 0},       {"-6", "minor6", 0},        {"min6", "minor6", 0},
    {"7", "7", 0},             {"dom7", "7", 0},
    {"9", "7", 1},             {"dom9", "7", 1},
    {"11", "7", 2},            {"dom11", "7", 2},
    {"13", "7", 3},            {"dom13", "7", 3},
    {"M7", "maj7", 0},         {"^7", "maj7", 0},          {"\u0394", "maj7", 0},
    {"\u03947", "maj7", 0},    {"maj7", "maj7", 0},
    {"M9", "maj7", 1},         {"\u03949", "maj7", 1},     {"maj9", "maj7", 1},
    {"M11", "maj7", 2},        {"\u039411", "maj7", 2},    {"maj11", "maj7", 2},
    {"M13", "maj7", 3},        {"\u039413", "maj7", 3},    {"maj13", "maj7", 3},
    {"m7", "minor7", 0},       {"-7", "minor7", 0},        {"min7", "minor7", 0},
    {"m9", "minor7", 1},       {"-9", "minor7", 1},        {"min9", "minor7", 1},
    {"m11", "minor7", 2},      {"-11", "minor7", 2},       {"min11", "minor7", 2},
    {"m13", "minor7", 3},      {"-13", "minor7", 3},       {"min13", "minor7", 3},
    {"mM7", "minorMaj7", 0},   {"m\u0394", "minorMaj7", 0}, {"-\u0394", "minorMaj7", 0},
    {"m\u03947", "minorMaj7", 0}, {"-\u03947", "minorMaj7", 0}, {"mMaj7", "minorMaj7", 0},
    {"mmaj7", "minorMaj7", 0}, {"-maj7", "minorMaj7", 0},  {"minmaj7", "minorMaj7", 0},
    {"o", "dim", 0},           {"\u00b0", "dim", 0},       {"dim", "dim", 0},
    {"o7", "dim7", 0},         {"\u00b07", "dim7", 0},     {"dim7", "dim7", 0},
    {"\u00f8", "halfDim7", 0}, {"\u00f87", "halfDim7", 0}, {"hdim7", "halfDim7", 0},
    {"+", "aug", 0},           {"#5", "aug", 0},           {"aug", "aug", 0},
    {"+7", "aug7", 0},         {"7+", "aug7", 0},          {"7#5", "aug7", 0},
    {"aug7", "aug7", 0},
    {"+\u0394", "augMaj7", 0}, {"+M7", "augMaj7", 0},      {"+\u03947", "augMaj7", 0},
    {"M7#5", "augMaj7", 0},    {"+maj7", "augMaj7", 0},    {"maj7#5", "augMaj7", 0},
    {"augMaj7", "augMaj7", 0}, {"augmaj7", "augMaj7", 0},
    {"sus2", "sus2", 0},
    {"sus", "sus4", 0},        {"sus4", "sus4", 0},
    {"7sus", "7sus4", 0},      {"sus7", "7sus4", 0},       {"7sus4", "7sus4", 0},
};

// The whole suffix has to match; there is no search for a longest prefix, so "7x" finds nothing
// although "7" has a row. The pointer refers to the static table and stays valid.
const Suffix* find_suffix(std::string_view text) {
  for (const Suffix& s : kSuffixes) {
    if (s.text == text) return &s;
  }
  return nullptr;
}

// "b9", "#9" and "9" each stand for the ninth an extension implies.
bool holds_degree(const std::vector<std::string>& tensions, std::string_view degree) {
  return std::any_of(tensions.begin(), tensions.end(), [&](const std::string& t) {
    std::string_view bare = t;
    while (!bare.empty() && (bare[0] == 'b' || bare[0] == '#')) bare.remove_prefix(1);
    // "#11" is reduced to "11" and matches that degree, while "b5" is reduced to "5" and matches
    // none of the implied ones.
    return bare == degree;
  });
}

// For "13(b9,#11)" the row implies 9, 11 and 13. The altered ninth and eleventh already hold their
// degrees, so only "13" is added.
void add_implied_tensions(const Suffix& suffix, std::vector<std::string>& tensions) {
  for (std::size_t i = 0; i < suffix.implied; ++i) {
    if (!holds_degree(tensions, kImpliedTensions[i])) tensions.emplace_back(kImpliedTensions[i]);
  }
}

// Peels the token from the outside in: length, root, accidental, bass, tensions, suffix. For
// "Bb7(#9)/D@2" the length is 2, the root "B" and the accidental "b"; the slash then gives the
// bass "D", the parentheses give "#9", and "7" is left for the suffix table.
std::expected<Chord, std::string> parse_chord_token(std::string_view token) {
  if (notation::char_count(token) > kMaxChordTokenChars) return std::unexpected("Invalid chord.");
  const std::string mapped = map_typography(trimmed(token));
  // The message quotes the token as it was typed, not the mapped text.
  const auto unrecognised = [&] { return std::unexpected(unrecognized_chord(token)); };

  std::string_view text = mapped;
  // This 4 does not survive in a parsed bar: one token without "@" makes settle_lengths overwrite
  // every length.
  double length = 4.0;
  // The last "@" is the one that counts. "C@2@3" takes 3 as its length and keeps "C@2", whose
  // suffix "@2" has no row.
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
    auto parsed = parse_length(text.substr(at + 1));
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    length = *parsed;
    text = text.substr(0, at);
  }
  // A token such as "@2" has nothing left here, and text[0] below needs at least one character.
  if (text.empty()) return unrecognised();
  // Has to come before the root is read, because "N" is not a note letter. validate_chord is
  // skipped: the parts are fixed and parse_length has already checked a written length.
  if (is_no_chord(text)) return Chord::make("C", "none", length);

  Chord chord = Chord::make(std::string(1, ascii_upper(text[0])), "major", length);
  if (chord.root[0] < 'A' || chord.root[0] > 'G') return unrecognised();
  std::string_view rest = text.substr(1);
  // A "b" right after the letter is always taken as the accidental, so "Cb5" reads as C flat with
  // suffix "5", which has no row.
  if (!rest.empty() && (rest[0] == '#' || rest[0] == 'b')) {
    chord.accidental = rest.substr(0, 1);
    rest.remove_prefix(1);
  }
  // Splits at the first slash and takes all that follows as the bass, so "C/E/G" and "C6/9" are
  // both refused.
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    auto bass = parse_bass(rest.substr(slash + 1));
    if (!bass) return unrecognised();
    chord.bass = std::move(*bass);
    rest = rest.substr(0, slash);
  }
  std::string_view suffix = rest;
  if (const std::size_t open = rest.find('('); open != std::string_view::npos) {
    // The closing parenthesis must end the text, so "7(9)sus" is refused. The test also keeps the
    // count below from wrapping: "7(9,13)" has size 7 and open 1, which leaves 4 characters,
    // "9,13".
    if (rest.back() != ')') return unrecognised();
    auto tensions = parse_tension_list(rest.substr(open + 1, rest.size() - open - 2));
    if (!tensions) return std::unexpected(std::move(tensions.error()));
    chord.tensions = std::move(*tensions);
    suffix = rest.substr(0, open);
  }
  take_trailing_modifier(suffix, chord.tensions);
  const Suffix* row = find_suffix(suffix);
  if (!row) return unrecognised();
  chord.quality = row->quality;
  // Runs after the written tensions and the trailing modifier are in the list, so that an altered
  // degree can keep its natural form out.
  add_implied_tensions(*row, chord.tensions);
  // validate_chord may change the chord as well as check it: it sorts the tensions and can replace
  // the quality.
  if (auto valid = validate_chord(chord); !valid) return std::unexpected(std::move(valid.error()));
  return chord;
}

// --- Bar level -----------------------------------------------------------------------

// Splits a bar's text at white space outside parentheses; one level of
// parentheses at most.
std::expected<std::vector<std::string>, std::string> tokenize(std::string_view text) {
  // White space inside parentheses stays in the token, so "C7(9, 13) F" gives "C7(9, 13)" and "F".
  std::vector<std::string> tokens;
  std::string token;
  int depth = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const bool space = is_space_at(text, i);
    // The first byte is enough to spot a parenthesis, since in UTF-8 an ASCII byte does not occur
    // inside a longer character.
    const char c = text[at];
    if (c == '(') {
      if (++depth > 1) return std::unexpected("Check tension parentheses.");
    } else if (c == ')') {
      if (depth == 0) return std::unexpected("Check tension parentheses.");
      --depth;
    } else if (space && depth == 0) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
      continue;
    }
    token.append(text.substr(at, i - at));
  }
  if (depth > 0) return std::unexpected("Missing closing parenthesis for tensions.");
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

// Written lengths are kept only when every chord has one and they differ;
// otherwise the chords share the bar evenly.
std::expected<void, std::string> settle_lengths(std::vector<Chord>& chords, bool every_token_has_length,
                                                double beats_per_bar, std::uint32_t bar_ticks) {
  const bool all_equal = std::all_of(chords.begin(), chords.end(),
                                     [&](const Chord& c) { return c.beats == chords.front().beats; });
  // Equal written lengths give way to an even split: "C@1 F@1" in a bar of 4 beats becomes 2 and
  // 2. A lone chord equals itself, so it fills the bar whatever length it carries.
  if (all_equal || !every_token_has_length) {
    for (Chord& c : chords) c.beats = beats_per_bar / static_cast<double>(chords.size());
    return {};
  }
  std::uint64_t onset = 0;
  for (std::size_t i = 0; i < chords.size(); ++i) {
    const auto ticks = static_cast<std::uint32_t>(std::round(chords[i].beats * 480.0));
    chords[i].beats = ticks / 480.0;
    // The first chord gets no start, and Bar::chord_start works out 0 for it. In "C@1 F@3" the
    // second chord starts at tick 480.
    if (i > 0) chords[i].start = static_cast<std::uint32_t>(onset);
    onset += ticks;
  }
  // The sum must match to the tick: "C@1 F@2" gives 1440 and is refused in a bar of 1920.
  if (onset != bar_ticks) return std::unexpected("Las duraciones @ deben completar el compás.");
  return {};
}

std::expected<Bar, std::string> parse_bar(std::string_view text, Barline barline, double beats_per_bar,
                                          std::uint32_t bar_ticks) {
  const std::string_view bar_text = trimmed(text);
  // Refusing blank text here means there is at least one token below, which settle_lengths needs
  // for front() and for its division.
  if (bar_text.empty()) return std::unexpected(empty_measure_error());
  auto tokens = tokenize(bar_text);
  if (!tokens) return std::unexpected(std::move(tokens.error()));
  if (tokens->size() > kMaxChordsPerBar) {
    return std::unexpected("Too many chords in a measure (maximum " + std::to_string(kMaxChordsPerBar) + ").");
  }
  // Only the presence of "@" is noted; whether a valid length follows is decided in
  // parse_chord_tokens.
  const bool every_token_has_length = std::all_of(
      tokens->begin(), tokens->end(), [](const std::string& t) { return t.find('@') != std::string::npos; });
  auto chords = parse_chord_tokens(*tokens);
  if (!chords) return std::unexpected(std::move(chords.error()));
  if (auto settled = settle_lengths(*chords, every_token_has_length, beats_per_bar, bar_ticks); !settled) {
    return std::unexpected(std::move(settled.error()));
  }
  Bar bar;
  bar.barline = barline;
  bar.varovi = std::move(*chords);
  return bar;
}

// --- Text level ----------------------------------------------------------------------

// Appends the bars of one trimmed, non-empty line. Leading bar lines are
// skipped; each following run of "|" closes a bar, and the end of the line
// closes the last one with a single bar line.
std::expected<void, std::string> parse_line(std::string_view line, double beats_per_bar, std::uint32_t bar_ticks,
                                            std::vector<Bar>& bars) {
  // A line made only of "|" has no other character, so the position is clamped to the line's end
  // and rest is empty. That line is then an empty measure, not a skipped one.
  std::string_view rest = line.substr(std::min(line.find_first_not_of('|'), line.size()));
  if (is_blank(rest)) return std::unexpected(empty_measure_error());
  for (;;) {
    const std::size_t run = rest.find('|');
    const std::string_view bar_text = rest.substr(0, run);
    Barline barline = Barline::Single;
    if (run == std::string_view::npos) {
      rest = {};
    } else {
      const std::size_t run_end = std::min(rest.find_first_not_of('|', run), rest.size());
      // Two or more bar lines in a row make a double one, so "|||" does too. White space ends the
      // run: in "C | | F" the second "|" closes a blank bar, which parse_bar refuses.
      if (run_end - run >= 2) barline = Barline::Double;
      rest = rest.substr(run_end);
    }
    auto bar = parse_bar(bar_text, barline, beats_per_bar, bar_ticks);
    if (!bar) return std::unexpected(std::move(bar.error()));
    bars.push_back(std::move(*bar));
    // Counts the bars of the whole text so far, not just this line, and exactly kMaxBars is still
    // accepted.
    if (bars.size() > kMaxBars) {
      return std::unexpected("Chart supports up to " + std::to_string(kMaxBars) + " measures.");
    }
    // Text after the last "|" opens a new bar only if it is not blank, so "C | F |" gives two
    // bars.
    if (is_blank(rest)) return {};
  }
}

}  // namespace

// Each token is parsed on its own; the fit within the bar is not looked at here. An empty span
// gives an empty list, not an error.
std::expected<std::vector<Chord>, std::string> parse_chord_tokens(std::span<const std::string> tokens) {
  std::vector<Chord> chords;
  chords.reserve(tokens.size());
  for (const std::string& token : tokens) {
    auto chord = parse_chord_token(token);
    if (!chord) return std::unexpected(std::move(chord.error()));
    chords.push_back(std::move(*chord));
  }
  return chords;
}

// Bars from all lines go into one list, so the result does not show where the lines broke. Blank
// lines are skipped, and the first fault discards everything read so far.
std::expected<std::vector<Bar>, std::string> Chart::parse_text(std::string_view text, double beats_per_bar) {
  if (notation::char_count(text) > kMaxChartTextChars) return std::unexpected("Chart text is too long.");
  // NaN would pass both comparisons, hence the isfinite test. The range also keeps the tick count
  // small: 32 beats are 15360 ticks.
  if (!std::isfinite(beats_per_bar) || beats_per_bar < 0.25 || beats_per_bar > 32.0) {
    return std::unexpected(json::range_message("Measure duration", 0.25, 32.0));
  }
  const auto bar_ticks = static_cast<std::uint32_t>(std::round(beats_per_bar * 480.0));
  std::vector<Bar> bars;
  for (std::size_t from = 0; from <= text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(from, end - from));
    // Stepping past the line break also ends the loop: after the last line end equals the size, so
    // from exceeds it.
    from = end + 1;
    if (line.empty()) continue;
    if (auto parsed = parse_line(line, beats_per_bar, bar_ticks, bars); !parsed) {
      return std::unexpected(std::move(parsed.error()));
    }
  }
  if (bars.empty()) return std::unexpected("Chart must contain at least one measure.");
  return bars;
}

// --- Printing ------------------------------------------------------------------------

void append_bar_text(std::string& out, const Bar& bar) {
  // One chord with a start makes every chord print its length, because settle_lengths ignores
  // lengths that only some chords have. Bars that parse_text split evenly have no starts and print
  // without "@".
  const bool timed =
      std::any_of(bar.varovi.begin(), bar.varovi.end(), [](const Chord& c) { return c.start.has_value(); });
  out.push_back(' ');
  for (std::size_t i = 0; i < bar.varovi.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out.append(bar.varovi[i].label());
    if (timed) out.append("@").append(json::message_number(bar.varovi[i].beats));
  }
  // The bar line closes the bar; no opening "|" is written here, and parse_line does not need one.
  out.append(bar.barline == Barline::Double ? " ||" : " |");
}

}  // namespace model
