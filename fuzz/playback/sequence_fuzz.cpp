// Any bytes as the records of a chart, unchecked, as the model would never
// let them through: meters with a zero part, anchors anywhere, notes past
// their bar, endings up to 255, any velocity. Building the sequence never
// crashes, and what every consumer relies on holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "playback/sequence/sequence.h"

namespace {

// Draws a chart field by field from the input without normalising it, then builds its sequence
// twice, once whole and once for a range of bars. Both results pass the same shape checks, and the
// whole one is also compared with the play order. A single reader feeds the chart and then the
// range, so a change in how many bytes one step takes shifts the meaning of those after it.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  // Past the end this gives 0, so counts drawn there are zero and the loops of chart_from run out.
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  // Takes two bytes either way. A first byte of 255 lands within 255 ticks of the 32-bit maximum,
  // where adding a duration can overflow; otherwise the pair is scaled by ten, so 0 and 48 give
  // 480.
  std::uint32_t tick() {
    const std::uint32_t kind = byte();
    if (kind == 255) return 0xFFFFFFFFu - byte();
    return (kind << 8 | byte()) * 10;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

const char* const kRoots[] = {"A", "B", "C", "D", "E", "F", "G", "", "H"};
const char* const kAccidentals[] = {"", "b", "#", "x", "bb"};
const char* const kQualities[] = {"major", "minor", "7", "none", "sus4", "dim7", "aug", "6", "other"};
const char* const kTensions[] = {"b5", "sus2", "sus4", "9", "#11", "13", "add2", "?"};
const char* const kBasses[] = {"", "Bb", "F#", "Bbb", "A", "Q"};
const char* const kDynamics[] = {"", "p", "ff", "mf", "sfz"};
const char* const kArticulations[] = {"", "accent", "marcato", "staccato", "tenuto"};
const char* const kMeters[] = {"4/4", "6/8", "custom", "0/4", "3/0", "12/8", ""};
const double kBeats[] = {4, 2.5, 0, -1, 1e300, 1.0 / 64};

template <class T, std::size_t N>
const T& pick(Bytes& in, const T (&items)[N]) {
  return items[in.byte() % N];
}

model::Chart chart_from(Bytes& in) {
  model::Chart c;
  c.meter = pick(in, kMeters);
  c.beatsPerBar = pick(in, kBeats);
  const std::size_t bars = in.byte() % 24;
  for (std::size_t b = 0; b < bars && !in.empty(); ++b) {
    model::Bar bar;
    const std::uint8_t flags = in.byte();
    bar.notation.repeatStart = flags & 1;
    bar.notation.repeatEnd = flags & 2;
    if (flags & 4) bar.notation.ending = in.byte();
    if (flags & 8) bar.notation.signatures.meter = notation::TimeSignature{in.byte(), static_cast<std::uint8_t>(in.byte() % 40)};
    // Up to 19 chords, more than the 16 a normal bar may hold.
    for (std::size_t k = in.byte() % 20; k > 0; --k) {
      model::Chord chord = model::Chord::make(pick(in, kRoots), pick(in, kQualities), 1);
      chord.accidental = pick(in, kAccidentals);
      chord.bass = pick(in, kBasses);
      for (std::size_t t = in.byte() % 4; t > 0; --t) chord.tensions.push_back(pick(in, kTensions));
      if (in.byte() & 1) chord.start = in.tick();
      bar.varovi.push_back(chord);
    }
    for (std::size_t k = in.byte() % 40; k > 0; --k) {
      notation::MidiNote n;
      // One byte packs four fields: 0x6D sets the tie, clears the slur and gives voice 3 on staff
      // 3.
      const std::uint8_t shape = in.byte();
      n.tie = shape & 1;
      n.slur = shape & 2;
      n.staff = shape >> 5;
      n.voice = (shape >> 2) & 3;
      n.pitch = in.byte();
      n.start = in.tick();
      n.duration = notation::NoteDuration(static_cast<notation::NoteDuration::Value>(in.byte() % 18));
      n.velocity = in.byte();
      n.dynamic = pick(in, kDynamics);
      n.articulation = pick(in, kArticulations);
      bar.notation.notes.push_back(n);
    }
    c.bars.push_back(std::move(bar));
  }
  return c;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void check_well_formed(const playback::sequence::Sequence& s) {
  std::uint32_t at = 0;
  for (const auto& m : s.bars) {
    check(m.start == at, "marks are not contiguous");
    check(m.beat > 0, "a bar without beats");
    // The next mark must start exactly here; bars of 1920 and 1440 ticks put marks at 0 and 1920
    // and make the length 3360.
    at = notation::end_tick(at, m.length);
  }
  check(s.length == at, "the length is not the sum of the bars");
  std::uint32_t last = 0;
  for (const auto& e : s.events) {
    check(e.start >= last, "events out of order");
    // Equal starts and empty events are allowed; an event running past the last bar is not.
    check(e.start <= e.end && e.end <= s.length, "an event outside the sequence");
    check(e.velocity >= 1 && e.velocity <= 127, "a velocity outside 1..127");
    last = e.start;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const model::Chart chart = chart_from(in);
  const auto whole = playback::sequence::Sequence::from_chart(chart, std::nullopt);
  check_well_formed(whole);
  std::size_t marks = 0;
  for (std::uint64_t bar : playback::sequence::play_order(chart.bars)) {
    // The size test comes first, so a play order longer than the marks stops before the index is
    // used.
    check(marks < whole.bars.size() && whole.bars[marks++].bar == bar, "the marks do not follow the play order");
  }
  // Catches marks left over after the play order ends.
  check(marks == whole.bars.size(), "the marks do not follow the play order");
  // The range is raw: it may be reversed or lie past the last bar.
  const std::uint64_t lo = in.byte(), hi = in.byte();
  check_well_formed(playback::sequence::Sequence::from_chart(chart, std::pair{lo, hi}));
  return 0;
}
