// The Standard MIDI File writer
//
//   1. Events: meta events and their data
//   2. Tracks: sorting, deltas, chunk encoding
//   3. The conductor along the bars in play order
//   4. Note tracks from the playback sequence, and the file
#include "export/midi_file.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "playback/sequence/sequence.h"

namespace exporting::midi {

namespace {

using notation::TimeSignature;

constexpr std::uint8_t kTrackName = 0x03;
constexpr std::uint8_t kLyric = 0x05;
constexpr std::uint8_t kMarker = 0x06;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint8_t kTempo = 0x51;
constexpr std::uint8_t kTimeSignature = 0x58;
constexpr std::uint8_t kKeySignature = 0x59;

// The largest value a four-byte variable-length quantity can hold, four groups of seven bits;
// deltas are masked to it and meta data longer than it is refused.
constexpr std::uint32_t k28Bits = 0x0FFF'FFFF;
constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint32_t>::max();

// --- 1. Events -------------------------------------------------------------------------

TimedEvent meta(std::uint32_t tick, std::uint8_t type, std::vector<std::uint8_t> data) {
  return {tick, kMetaPriority, MetaEvent{type, std::move(data)}};
}

TimedEvent text(std::uint32_t tick, std::uint8_t type, std::string_view value) {
  return meta(tick, type, std::vector<std::uint8_t>(value.begin(), value.end()));
}

TimedEvent tempo_event(std::uint16_t tempo) {
  // Microseconds per quarter note, of which the low three bytes are written: 120 gives 500,000,
  // sent as 07 A1 20. The floor of 4 that export_document puts on the tempo keeps the value within
  // 24 bits (15,000,000), and the max here keeps a zero from dividing.
  const std::uint32_t micros = 60'000'000u / std::max<std::uint32_t>(tempo, 1);
  return meta(0, kTempo,
              {static_cast<std::uint8_t>(micros >> 16), static_cast<std::uint8_t>(micros >> 8),
               static_cast<std::uint8_t>(micros)});
}

// 6/8, 9/8 and 12/8 click on the dotted beat.
std::uint8_t clocks_per_click(TimeSignature time) {
  // A quarter note is 24 MIDI clocks, so 4/4 gives 96 / 4 = 24 and 6/8 gives 288 / 8 = 36, a
  // dotted quarter. A numerator of 3 is excluded, so 3/4 still clicks on each quarter.
  const unsigned clocks = time.numerator % 3 == 0 && time.numerator > 3 ? 288u / time.denominator : 96u / time.denominator;
  // The field is one byte: a compound meter over 1 would give 288.
  return static_cast<std::uint8_t>(std::min(clocks, 255u));
}

// The time signature event stores its denominator as a power of two: 8 becomes 3. A value between
// powers rounds up, and the result stops at 7.
std::uint8_t denominator_power(std::uint8_t denominator) {
  std::uint8_t power = 0;
  while (power < 7 && (1u << power) < denominator) ++power;
  return power;
}

TimedEvent time_event(std::uint32_t tick, TimeSignature time) {
  // The closing 8 is the number of notated 32nd notes in a quarter note.
  return meta(tick, kTimeSignature, {time.numerator, denominator_power(time.denominator), clocks_per_click(time), 8});
}

TimedEvent key_event(std::uint32_t tick, std::int8_t fifths) {
  // Flats are negative and go out in two's complement, so three flats become 0xFD. The second
  // byte, 0, marks the key as major.
  return meta(tick, kKeySignature, {static_cast<std::uint8_t>(fifths), 0});
}

// --- 2. Tracks -------------------------------------------------------------------------

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Splits the value into seven-bit groups, lowest first, then writes them in reverse with the high
// bit set on all but the last: 200 becomes 81 48. The do loop makes zero still produce one byte.
void put_vlq(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// --- 3. Conductor ------------------------------------------------------------------------

std::uint32_t clamp_tick(std::uint64_t tick) { return static_cast<std::uint32_t>(std::min(tick, kMaxTick)); }

// What is in force at each bar, in bar order.
struct BarState {
  std::optional<TimeSignature> time;
  std::int8_t key = 0;
};

// Walks the bars in written order, carrying each change forward, so that a bar reached again by a
// repeat gets the signatures written for its place and not those of the bar played before it.
std::vector<BarState> bar_states(const model::Chart& chart) {
  std::vector<BarState> states;
  states.reserve(chart.bars.size());
  BarState now{TimeSignature::parse(chart.meter), chart.notation.key.fifths};
  for (const model::Bar& bar : chart.bars) {
    const notation::SignatureChanges& changes = bar.notation.signatures;
    if (changes.meter) now.time = changes.meter;
    if (changes.key) now.key = changes.key->fifths;
    // A key change for staff 0 wins over the bar's general one, as the conductor carries a single
    // key.
    if (auto it = changes.staffKeys.find(0); it != changes.staffKeys.end()) now.key = it->second.fifths;
    states.push_back(now);
  }
  return states;
}

// The conductor's events and the lyrics per staff; the end tick of the last bar played.
std::uint32_t walk_bars(const model::Chart& chart, std::vector<TimedEvent>& conductor,
                        std::vector<std::vector<TimedEvent>>& lists) {
  const std::vector<BarState> states = bar_states(chart);
  std::optional<std::int8_t> last_key;
  std::optional<TimeSignature> last_time;
  // Kept in 64 bits and clamped only when an event or the end is written, so a very long chart
  // sticks at the last tick instead of wrapping to the start.
  std::uint64_t t = 0;
  for (const std::uint64_t b : playback::sequence::play_order(chart.bars)) {
    const model::Bar& bar = chart.bars[b];
    const BarState& state = states[b];
    const std::uint32_t at = clamp_tick(t);
    // An empty last_key differs from any key, so the first bar played always writes one; later
    // bars write only a change, including one caused by jumping back.
    if (last_key != state.key) {
      conductor.push_back(key_event(at, state.key));
      last_key = state.key;
    }
    if (state.time && last_time != state.time) {
      conductor.push_back(time_event(at, *state.time));
      last_time = state.time;
    }
    if (!bar.section.empty()) conductor.push_back(text(at, kMarker, bar.section));
    for (const notation::MidiNote& note : bar.notation.notes) {
      if (note.lyric.empty() || note.staff >= lists.size()) continue;
      lists[note.staff].push_back(text(clamp_tick(t + note.start), kLyric, note.lyric));
    }
    // Without a known meter the bar's length comes from the chart's beat count, and no time
    // signature is written for it.
    t += state.time ? state.time->bar_ticks() : model::ticks_for_beats(chart.beatsPerBar);
  }
  return clamp_tick(t);
}

std::string staff_track_name(std::size_t staff) { return "Staff " + std::to_string(staff + 1); }

}  // namespace

Track finish_track(std::vector<TimedEvent> events, std::uint32_t end) {
  // Deltas need ascending ticks. Priority settles events on the same tick, and the stable sort
  // keeps insertion order for the rest.
  std::ranges::stable_sort(events, [](const TimedEvent& a, const TimedEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.priority < b.priority;
  });
  Track track;
  track.reserve(events.size() + 1);
  std::uint32_t previous = 0;
  for (TimedEvent& e : events) {
    track.push_back({(e.tick - previous) & k28Bits, std::move(e.event)});
    previous = e.tick;
  }
  // A track whose last event is at 1900 with an end of 1920 closes after 20 ticks; one already
  // past the end closes at once, as the unsigned difference would wrap.
  track.push_back({end > previous ? (end - previous) & k28Bits : 0, MetaEvent{kEndOfTrack, {}}});
  return track;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_track(const Track& track) {
  std::vector<std::uint8_t> body;
  std::optional<std::uint8_t> running;
  for (const TrackEvent& e : track) {
    put_vlq(body, e.delta);
    if (const auto* channel = std::get_if<ChannelEvent>(&e.event)) {
      // Running status: the status byte is left out when it repeats that of the preceding channel
      // event.
      if (running != channel->status) body.push_back(channel->status);
      running = channel->status;
      body.push_back(channel->key & 0x7F);
      body.push_back(channel->velocity & 0x7F);
      continue;
    }
    const MetaEvent& m = std::get<MetaEvent>(e.event);
    if (m.data.size() > k28Bits) return std::unexpected(std::string(kVarlenTooLong));
    // A meta event cancels running status, so the next channel event must write its status byte
    // again.
    running.reset();
    body.push_back(0xFF);
    body.push_back(m.type);
    put_vlq(body, static_cast<std::uint32_t>(m.data.size()));
    body.insert(body.end(), m.data.begin(), m.data.end());
  }
  if (body.size() > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(std::string(kChunkTooLong));
  std::vector<std::uint8_t> chunk = {'M', 'T', 'r', 'k'};
  chunk.reserve(body.size() + 8);
  // The length covers the body alone, not the eight bytes of tag and length.
  put_u32(chunk, static_cast<std::uint32_t>(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

std::expected<std::vector<std::uint8_t>, std::string> write_midi(const model::Chart& chart, std::uint16_t tempo) {
  const std::size_t staves = chart.notation.staves.size();
  std::vector<std::vector<TimedEvent>> lists(staves + 1);  // the staves, then the chord tones
  std::vector<TimedEvent> conductor = {text(0, kTrackName, chart.title), tempo_event(tempo)};
  const std::uint32_t end = walk_bars(chart, conductor, lists);

  const playback::sequence::Sequence sequence = playback::sequence::Sequence::from_chart(chart, std::nullopt);
  for (const playback::sequence::NoteEvent& note : sequence.events) {
    // Notes with no source staff, or one outside the chart, go to the last list with the chord
    // tones.
    const std::size_t index = note.source && *note.source < staves ? *note.source : staves;
    // There are 16 channels, so the staff with index 16 shares channel 0 with the first.
    const auto channel = static_cast<std::uint8_t>(index & 0x0F);
    lists[index].push_back({note.start, kNoteOnPriority, ChannelEvent{static_cast<std::uint8_t>(0x90 | channel),
                                                                      note.pitch, note.velocity}});
    lists[index].push_back(
        {note.end, kNoteOffPriority, ChannelEvent{static_cast<std::uint8_t>(0x80 | channel), note.pitch, 0}});
  }

  std::vector<Track> tracks = {finish_track(std::move(conductor), end)};
  for (std::size_t index = 0; index <= staves; ++index) {
    // Tested before the name is added, since the name alone would make a silent staff look used.
    // Names keep the staff's own number, so "Staff 3" can follow "Staff 1".
    if (lists[index].empty()) continue;
    lists[index].push_back(text(0, kTrackName, index < staves ? staff_track_name(index) : std::string(kChordTrackName)));
    tracks.push_back(finish_track(std::move(lists[index]), end));
  }
  if (tracks.size() > 0xFFFF) return std::unexpected(std::string(kTooManyTracks));

  // Header chunk: a length of 6, then format 1, simultaneous tracks with the conductor first. The
  // track count and division follow, high byte first.
  std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  file.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  file.push_back(static_cast<std::uint8_t>(tracks.size()));
  file.push_back(static_cast<std::uint8_t>(kDivision >> 8));
  file.push_back(static_cast<std::uint8_t>(kDivision & 0xFF));
  for (const Track& track : tracks) {
    auto chunk = encode_track(track);
    if (!chunk) return std::unexpected(std::move(chunk.error()));
    file.insert(file.end(), chunk->begin(), chunk->end());
  }
  return file;
}

}  // namespace exporting::midi
