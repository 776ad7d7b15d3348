/*
 * Writes charts as MIDI files and reads them back with the project's own parser, then checks
 * tracks, channels, ticks and event order. Most tests go through midi_of, which normalises the
 * chart, calls write_midi and hands the bytes to read_back; that turns the deltas into absolute
 * ticks and checks that each track closes with End of Track. The track encoding tests skip the
 * chart and compare finish_track and encode_track with bytes written out by hand. The final test
 * sends a file through the full import and compares the notes. Ticks count 480 to a quarter note,
 * so a 4/4 bar is 1920.
 */
#include "export/midi_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_fixtures.h"
#include "import/midi/reader.h"
#include "import/midi/smf.h"

namespace {

using namespace export_test;
using exporting::midi::ChannelEvent;
using exporting::midi::MetaEvent;
using exporting::midi::TimedEvent;
using exporting::midi::write_midi;
using notation::NoteDuration;

// One event of a written file with its absolute tick.
struct Read {
  std::uint32_t tick = 0;
  smf::Event event;
  std::string text() const { return std::string(event.data.begin(), event.data.end()); }
};

struct ReadTrack {
  std::vector<Read> events;
  // The first name event wins. The "(none)" tells a track without a name from one whose name is
  // empty.
  std::string name() const {
    for (const Read& r : events) {
      if (r.event.is_meta(smf::meta::kTrackName)) return r.text();
    }
    return "(none)";
  }
  std::vector<Read> meta(std::uint8_t type) const {
    std::vector<Read> out;
    for (const Read& r : events) {
      if (r.event.is_meta(type)) out.push_back(r);
    }
    return out;
  }
  // The tick of the last event, which read_back has checked to be End of Track, so this is the
  // track's length and not the end of its last note.
  std::uint32_t end() const { return events.empty() ? 0 : events.back().tick; }
};

struct ReadFile {
  // Moving a ReadFile keeps this buffer and the payloads stay valid. A copy's events would still
  // point into the original's bytes.
  std::vector<std::uint8_t> bytes;  // the events' payloads point into it
  smf::Header header;
  std::vector<ReadTrack> tracks;
};

ReadFile read_back(std::vector<std::uint8_t> bytes) {
  ReadFile out;
  out.bytes = std::move(bytes);
  // Parses the member, not a temporary, because the events kept below refer to this memory after
  // the function returns.
  auto file = smf::parse(out.bytes);
  EXPECT_TRUE(file) << (file ? "" : file.error());
  if (!file) return out;
  out.header = file->header;
  while (auto chunk = file->tracks.next()) {
    // next() gives nothing at the end of the file, and otherwise a result that may itself be an
    // error. A bad chunk stops the reading, and the tracks read so far are kept.
    EXPECT_TRUE(*chunk);
    if (!*chunk) break;
    smf::TrackReader reader(**chunk);
    ReadTrack track;
    std::uint32_t tick = 0;
    while (!reader.at_end()) {
      auto e = reader.next();
      EXPECT_TRUE(e);
      if (!e) break;
      // Each event stores only its distance from the one before, so the running sum gives the
      // absolute tick.
      tick += e->delta;
      track.events.push_back({tick, e->event});
    }
    EXPECT_FALSE(track.events.empty());
    if (!track.events.empty()) EXPECT_TRUE(track.events.back().event.is_meta(smf::meta::kEndOfTrack));
    out.tracks.push_back(std::move(track));
  }
  return out;
}

ReadFile midi_of(const model::Chart& chart, std::uint16_t tempo = 100) {
  auto bytes = write_midi(normalized(chart), tempo);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error());
  // If writing fails the file has no tracks, and at(0) in the tests throws instead of reading past
  // the end.
  return bytes ? read_back(std::move(*bytes)) : ReadFile{};
}

// Lists each channel once, in order of first use, and looks only at note-on and note-off.
std::vector<std::uint8_t> channels_of(const ReadTrack& track) {
  std::vector<std::uint8_t> out;
  for (const Read& r : track.events) {
    if (r.event.kind == smf::EventKind::NoteOn || r.event.kind == smf::EventKind::NoteOff) {
      if (std::ranges::find(out, r.event.channel) == out.end()) out.push_back(r.event.channel);
    }
  }
  return out;
}

// --- Tracks and channels ----------------------------------------------------------------------

TEST(MidiWriter, TracksFollowWhatSounds) {
  // N.C. bars hold no chord to play, so the file has just the conductor and the staff with the
  // note.
  model::Chart melody = chart_of("| N.C. | N.C. |");
  melody.bars[0].notation.notes = {note(60, 0)};
  ReadFile f = midi_of(melody);
  EXPECT_EQ(f.header.format, smf::Format::Parallel);
  EXPECT_EQ(f.header.timing.ticks_per_quarter, 480);
  ASSERT_EQ(f.tracks.size(), 2u);
  EXPECT_EQ(f.tracks[0].name(), "Test");
  EXPECT_EQ(f.tracks[1].name(), "Staff 1");
  EXPECT_EQ(channels_of(f.tracks[1]), std::vector<std::uint8_t>{0});

  model::Chart with_chords = chart_of("| C | G7 |");
  with_chords.bars[0].notation.notes = {note(60, 0)};
  f = midi_of(with_chords);
  ASSERT_EQ(f.tracks.size(), 3u);
  EXPECT_EQ(f.tracks[2].name(), "Vozudi");
  EXPECT_EQ(channels_of(f.tracks[1]), std::vector<std::uint8_t>{0});
  EXPECT_EQ(channels_of(f.tracks[2]), std::vector<std::uint8_t>{1});

  model::Chart two_staves = chart_of("| C | G7 |", "4/4", 2);
  two_staves.bars[0].notation.notes = {note(60, 0)};
  f = midi_of(two_staves);
  ASSERT_EQ(f.tracks.size(), 3u) << "no track for the empty staff";
  EXPECT_EQ(f.tracks[1].name(), "Staff 1");
  EXPECT_EQ(f.tracks[2].name(), "Vozudi");
  // The chords take the channel after all the staves, counting the silent one: one staff puts them
  // on channel 1, two staves on channel 2, though the second staff has no track.
  EXPECT_EQ(channels_of(f.tracks[2]), std::vector<std::uint8_t>{2});

  EXPECT_EQ(midi_of(chart_of("| N.C. |")).tracks.size(), 1u) << "silence: the conductor alone";
}

TEST(MidiWriter, Tempo) {
  // The value is 60,000,000 divided by the tempo, with the fraction cut off: tempo 7 gives
  // 8,571,428.57 and is written as 8,571,428.
  for (const auto [bpm, micros] : {std::pair{120, 500'000u}, {100, 600'000u}, {4, 15'000'000u}, {7, 8'571'428u}}) {
    const ReadFile f = midi_of(chart_of("| C |"), static_cast<std::uint16_t>(bpm));
    const auto tempos = f.tracks.at(0).meta(smf::meta::kTempo);
    ASSERT_EQ(tempos.size(), 1u);
    EXPECT_EQ(tempos[0].event.tempo(), micros) << bpm;
    EXPECT_EQ(tempos[0].tick, 0u);
  }
}

TEST(MidiWriter, TimeSignatureClocks) {
  // The denominator is stored as a power of two, so 8 is 3. Clocks per click count 24 to a quarter
  // note. With 6, 9 or 12 on top the click spans three units: 6/8 gives 3 x 12 = 36 and 6/4 gives
  // 3 x 24 = 72. Otherwise it is one unit, so 3/8 gives 12 and 2/2 gives 48.
  const struct {
    std::string meter;
    std::uint8_t power, clocks;
  } cases[] = {{"6/8", 3, 36}, {"3/8", 3, 12}, {"12/8", 3, 36}, {"4/4", 2, 24}, {"2/2", 1, 48}, {"3/4", 2, 24},
               {"9/8", 3, 36}, {"3/2", 1, 48}, {"6/4", 2, 72}};
  for (const auto& c : cases) {
    const ReadFile f = midi_of(chart_of("| C |", c.meter));
    const auto times = f.tracks.at(0).meta(smf::meta::kTimeSignature);
    ASSERT_EQ(times.size(), 1u) << c.meter;
    const smf::TimeSignature t = times[0].event.time_signature();
    EXPECT_EQ(t.denominator_power, c.power) << c.meter;
    EXPECT_EQ(t.clocks_per_click, c.clocks) << c.meter;
    EXPECT_EQ(t.thirty_seconds_per_quarter, 8) << c.meter;
  }
}

TEST(MidiWriter, CustomMeterWritesNoTimeSignatureAndBeatsLength) {
  model::Chart c = chart_of("| C | C |", "4/4");
  c.meter = "custom";
  c.beatsPerBar = 3.5;
  // The chords were parsed as four beats long and have to shrink with the bar. 3.5 beats are 1680
  // ticks, so two bars end at 3360.
  for (auto& bar : c.bars) bar.varovi[0].beats = 3.5;
  const ReadFile f = midi_of(c);
  EXPECT_TRUE(f.tracks.at(0).meta(smf::meta::kTimeSignature).empty());
  for (const ReadTrack& t : f.tracks) EXPECT_EQ(t.end(), 2u * 1680) << t.name();
}

TEST(MidiWriter, RepeatsUnrollMarkersKeysAndLyrics) {
  model::Chart c = chart_of("| C | F | G | C |");
  c.bars[0].section = "A";
  // The repeat covers the first two bars, so six bars are played: C, F, C, F, G, C. They start at
  // 0, 1920, 3840, 5760, 7680 and 9600.
  c.bars[0].notation.repeatStart = true;
  c.bars[0].notation.notes = {note(60, 480)};
  c.bars[0].notation.notes[0].lyric = "la";
  c.bars[1].notation.signatures.key = notation::KeySignature{1};
  c.bars[1].notation.repeatEnd = true;
  c.bars[2].section = "B";
  const ReadFile f = midi_of(c);
  const ReadTrack& conductor = f.tracks.at(0);
  std::vector<std::pair<std::uint32_t, std::string>> markers;
  for (const Read& r : conductor.meta(smf::meta::kMarker)) markers.emplace_back(r.tick, r.text());
  // Section A sounds twice, so its marker is written at both passes, and B follows at the fifth
  // bar played.
  EXPECT_EQ(markers, (std::vector<std::pair<std::uint32_t, std::string>>{{0, "A"}, {3840, "A"}, {7680, "B"}}));
  std::vector<std::pair<std::uint32_t, int>> keys;
  for (const Read& r : conductor.meta(smf::meta::kKeySignature)) keys.emplace_back(r.tick, r.event.key_signature().fifths);
  // Going back to the first bar also brings back its key, so 0 returns at 3840 and 1 again at
  // 5760. Nothing is written at 7680, because the key carries on unchanged.
  EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, int>>{{0, 0}, {1920, 1}, {3840, 0}, {5760, 1}}));
  EXPECT_EQ(conductor.meta(smf::meta::kTimeSignature).size(), 1u) << "the meter never changes";
  std::vector<std::uint32_t> lyrics;
  for (const Read& r : f.tracks.at(1).meta(smf::meta::kLyric)) lyrics.push_back(r.tick);
  // The note lies 480 ticks into the first bar, so the second pass puts its lyric at 3840 + 480 =
  // 4320.
  EXPECT_EQ(lyrics, (std::vector<std::uint32_t>{480, 4320}));
  for (const ReadTrack& t : f.tracks) EXPECT_EQ(t.end(), 6u * 1920) << t.name();
}

TEST(MidiWriter, KeyOfFirstStaffOnly) {
  model::Chart c = chart_of("| C | C |", "4/4", 2);
  c.bars[1].notation.signatures.staffKeys[0] = notation::KeySignature{-2};
  // Two events: the key at the start and the change at the second bar.
  EXPECT_EQ(midi_of(c).tracks.at(0).meta(smf::meta::kKeySignature).size(), 2u);
  // Cleared first, so that only the second staff changes key. The first staff's key then stays the
  // same and just the opening event is left.
  c.bars[1].notation.signatures.staffKeys.clear();
  c.bars[1].notation.signatures.staffKeys[1] = notation::KeySignature{-2};
  EXPECT_EQ(midi_of(c).tracks.at(0).meta(smf::meta::kKeySignature).size(), 1u);
}

TEST(MidiWriter, NoteOffBeforeNoteOnAndTrueNoteOffs) {
  model::Chart c = chart_of("| N.C. |");
  c.bars[0].notation.notes = {note(60, 0), note(60, 480)};
  c.bars[0].notation.notes[0].velocity = 90;
  const ReadFile f = midi_of(c);
  // Tick, kind, pitch and velocity of each note event, in file order.
  std::vector<std::tuple<std::uint32_t, smf::EventKind, int, int>> got;
  for (const Read& r : f.tracks.at(1).events) {
    if (r.event.kind == smf::EventKind::NoteOn || r.event.kind == smf::EventKind::NoteOff) {
      got.emplace_back(r.tick, r.event.kind, r.event.data1, r.event.data2);
    }
  }
  using K = smf::EventKind;
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], std::make_tuple(0u, K::NoteOn, 60, 90));
  EXPECT_EQ(std::get<1>(got[1]), K::NoteOff);
  // Both notes have pitch 60. If the release came after the new note-on at the same tick, it would
  // silence the note that had just begun. The exact tick is left open; only the order is fixed.
  EXPECT_EQ(std::get<0>(got[1]), std::get<0>(got[2])) << "released where it sounds again";
  EXPECT_EQ(std::get<1>(got[2]), K::NoteOn);
  EXPECT_EQ(std::get<3>(got[1]), 0);
  EXPECT_EQ(f.tracks[1].end(), 1920u) << "the track ends with the bar, not with the last note";
}

TEST(MidiWriter, LyricAtZeroPrecedesTrackName) {
  model::Chart c = chart_of("| N.C. |");
  c.bars[0].notation.notes = {note(60, 0)};
  c.bars[0].notation.notes[0].lyric = "Oh";
  const ReadFile f = midi_of(c);
  const auto& events = f.tracks.at(1).events;
  ASSERT_GE(events.size(), 3u);
  // At tick 0 the order is lyric, track name, note-on, so the name need not be a track's first
  // event.
  EXPECT_TRUE(events[0].event.is_meta(smf::meta::kLyric));
  EXPECT_TRUE(events[1].event.is_meta(smf::meta::kTrackName));
  EXPECT_EQ(events[2].event.kind, smf::EventKind::NoteOn);
}

TEST(MidiWriter, EmptyTitleStillNamesTheConductor) {
  model::Chart c = chart_of("| C |");
  c.title = "";
  const ReadFile f = midi_of(c);
  ASSERT_FALSE(f.tracks.empty());
  ASSERT_FALSE(f.tracks[0].events.empty());
  // The name event is written even with nothing in it, so the conductor has a name event whatever
  // the title.
  EXPECT_TRUE(f.tracks[0].events[0].event.is_meta(smf::meta::kTrackName));
  EXPECT_EQ(f.tracks[0].events[0].text(), "");
}

// --- Track encoding ---------------------------------------------------------------------------

TEST(MidiTrack, SortDeltasRunningStatusAndEnd) {
  // Each entry is a tick, a rank and a payload. Events at the same tick go by rank: 0 for meta
  // events, 1 for note-off, 2 for note-on. The list is out of order on purpose, so the result
  // depends on the sort in finish_track.
  std::vector<TimedEvent> events = {
      {480, 2, ChannelEvent{0x91, 62, 80}},
      {0, 2, ChannelEvent{0x91, 60, 80}},
      {480, 1, ChannelEvent{0x81, 60, 0}},
      {480, 0, MetaEvent{0x05, {'x'}}},
      {960, 1, ChannelEvent{0x81, 62, 0}},
      {0, 0, MetaEvent{0x03, {'n'}}},
  };
  const exporting::midi::Track track = exporting::midi::finish_track(events, 1000);
  auto chunk = exporting::midi::encode_track(track);
  ASSERT_TRUE(chunk);
  // The length 32 counts all bytes after the eight of the header: 5 + 4 + 6 + 4 + 4 + 5 + 4.
  // Deltas hold seven bits to a byte, with the high bit set on all but the last: 480 = 3 x 128 +
  // 96 becomes 0x83 0x60.
  const std::vector<std::uint8_t> want = {
      'M', 'T', 'r', 'k', 0, 0, 0, 32,
      0x00, 0xFF, 0x03, 1, 'n',     // name first at 0
      0x00, 0x91, 60, 80,           // note-on
      0x83, 0x60, 0xFF, 0x05, 1, 'x',  // delta 480; the lyric first at 480
      0x00, 0x81, 60, 0,            // status again after the meta event
      0x00, 0x91, 62, 80,           // note-off before note-on
      0x83, 0x60, 0x81, 62, 0,      // status written: it differs
      0x28, 0xFF, 0x2F, 0x00,       // End of Track 40 ticks later
  };
  EXPECT_EQ(*chunk, want);
  // The last event is at 2000 and the end asked for is 1000. A plain difference would be negative,
  // so the End of Track delta has to stop at 0.
  EXPECT_EQ(exporting::midi::finish_track({{2000, 0, MetaEvent{0x06, {}}}}, 1000).back().delta, 0u)
      << "an end before the last event adds nothing";
}

TEST(MidiTrack, RunningStatusSkipsRepeatedStatus) {
  // Two pairs share both tick and rank, and they must come out in the order given: 60 before 64.
  const exporting::midi::Track track = exporting::midi::finish_track(
      {{0, 2, ChannelEvent{0x90, 60, 64}}, {0, 2, ChannelEvent{0x90, 64, 64}}, {10, 1, ChannelEvent{0x80, 60, 0}},
       {10, 1, ChannelEvent{0x80, 64, 0}}},
      10);
  auto chunk = exporting::midi::encode_track(track);
  ASSERT_TRUE(chunk);
  // The second note-on and the second note-off leave out their status byte, as it equals the one
  // before. That makes them three bytes instead of four, and the length 4 + 3 + 4 + 3 + 4 = 18.
  const std::vector<std::uint8_t> want = {'M', 'T', 'r', 'k', 0, 0, 0, 18, 0, 0x90, 60, 64, 0, 64, 64,
                                          10, 0x80, 60, 0, 0, 64, 0, 0, 0xFF, 0x2F, 0};
  EXPECT_EQ(*chunk, want);
}

// --- Read back by the import ------------------------------------------------------------------

TEST(MidiWriter, ReadBackByTheImport) {
  model::Chart c = chart_of("| N.C. | N.C. | N.C. |");
  c.title = "Back Again";
  // The notes fill each bar without a gap: 480 + 480 + 960 = 1920.
  c.bars[0].notation.notes = {note(60, 0), note(62, 480), note(64, 960, NoteDuration::Half)};
  c.bars[1].notation.notes = {note(65, 0, NoteDuration::Half), note(67, 960, NoteDuration::Half)};
  c.bars[2].notation.notes = {note(72, 0, NoteDuration::Whole)};
  // The comparison uses the normalised chart, because that is what the writer is given.
  const model::Chart original = normalized(c);
  auto bytes = write_midi(original, 100);
  ASSERT_TRUE(bytes);
  auto back = import::midi::import_midi(*bytes, "Fallback");
  ASSERT_TRUE(back) << back.error();
  // The title comes back from the conductor's track name, so the fallback passed to the import is
  // not used.
  EXPECT_EQ(back->chart.title, "Back Again");
  ASSERT_EQ(back->chart.bars.size(), original.bars.size());
  for (std::size_t i = 0; i < original.bars.size(); ++i) {
    const auto& a = original.bars[i].notation.notes;
    const auto& b = back->chart.bars[i].notation.notes;
    // Stops the test on unequal counts, since the loop below indexes both lists up to the first
    // one's size.
    ASSERT_EQ(a.size(), b.size()) << i;
    for (std::size_t n = 0; n < a.size(); ++n) {
      EXPECT_EQ(b[n].pitch, a[n].pitch) << i << " " << n;
      EXPECT_EQ(b[n].start, a[n].start) << i << " " << n;
      EXPECT_EQ(b[n].duration, a[n].duration) << i << " " << n;
    }
  }
}

}  // namespace
