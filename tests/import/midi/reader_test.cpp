// The MIDI file reader: structure checks in their order, the event policy,
// note pairing and the scan it hands to the grid.
#include <gtest/gtest.h>

#include <algorithm>

#include "import/midi/reader.h"
#include "import/midi/smf_builder.h"

namespace {

using import::midi::import_midi;
using import::midi::RawNote;
using import::midi::scan_midi;
using midi_fixture::append;
using midi_fixture::Bytes;
using midi_fixture::Track;

// Shared by the cases below whose bytes cannot be decoded as an event.
const std::string kMalformed = "Invalid MIDI file: malformed midi: malformed event";

// One quarter note at 480 PPQ, already closed by its end event. It is returned by value, so a case
// can chain more bytes after the end.
Track melody() { return Track().on(0, 60).off(480, 60).end(); }

// The import's message, or "" when it succeeds.
std::string message(const Bytes& file) {
  auto result = import_midi(file, "Fallback");
  return result ? "" : result.error();
}

// Matching by prefix lets a test name only the start of a warning.
bool has_warning(const std::vector<std::string>& warnings, std::string_view prefix) {
  return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.starts_with(prefix); });
}

// Takes the file by value, so the caller's copy can serve several rows.
Bytes with(Bytes file, const Bytes& more) {
  append(file, more);
  return file;
}

// Overwrites bytes in place and leaves the size alone. The range must lie inside the file, since
// std::copy does not check it. In the header that midi_fixture writes, the length is at offset 4,
// the format at 8, the track count at 10 and the division at 12.
Bytes patched(Bytes file, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
  return file;
}

// The expected text is compared whole, unlike the warnings, which are matched by prefix.
struct Row {
  const char* what;
  Bytes file;
  std::string expected;  // "" for success
};

void expect_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) EXPECT_EQ(message(row.file), row.expected) << row.what;
}

TEST(MidiStructure, EachMessageInItsPrecedence) {
  const Bytes good = midi_fixture::file(1, 480, {melody()});
  const Bytes two = midi_fixture::file(1, 480, {melody(), melody()});
  // The chunk claims 100 bytes but only the 13 bytes of melody() follow.
  Bytes truncated = midi_fixture::header(1, 1, 480);
  append(truncated, midi_fixture::text("MTrk"));
  append(truncated, midi_fixture::be32(100));
  append(truncated, melody().data);
  // The header declares two tracks, so the count agrees with the two chunks and the only fault is
  // the second chunk's tag.
  Bytes unknown = midi_fixture::header(1, 2, 480);
  append(unknown, melody().chunk());
  append(unknown, midi_fixture::text("XFIH"));
  append(unknown, midi_fixture::be32(0));
  // The high bit of the division marks SMPTE timing: 0xE7 is -25 as a signed byte, for 25 frames
  // per second. The file also breaks the format 0 rule, and that message must win.
  const Bytes smpte_format0_two = midi_fixture::file(0, 0xE728, {melody(), melody()});

  // Several rows carry two faults to pin down which check runs first: 13 bytes with a zero track
  // count must report the missing header, a bad header length beats the track count, and 1025
  // tracks (0x0401) beats the unknown chunk. Reordering the reader's checks changes these
  // messages.
  expect_rows({
      {"a plain file", good, ""},
      {"13 bytes", Bytes(good.begin(), good.begin() + 13), "Missing standard MIDI header."},
      {"13 bytes with no track count", patched(Bytes(good.begin(), good.begin() + 13), 10, {0, 0}),
       "Missing standard MIDI header."},
      {"another tag", patched(good, 0, {'R', 'I', 'F', 'F'}), "Missing standard MIDI header."},
      {"header length 5", patched(good, 4, {0, 0, 0, 5}), "Incomplete MIDI header."},
      {"header past the end", patched(good, 4, {0, 0, 1, 0}), "Incomplete MIDI header."},
      {"header length with no tracks", patched(patched(good, 4, {0, 0, 0, 5}), 10, {0, 0}), "Incomplete MIDI header."},
      {"no tracks", patched(good, 10, {0, 0}), "MIDI must contain between 1 and 1024 tracks."},
      {"1025 tracks", patched(good, 10, {0x04, 0x01}), "MIDI must contain between 1 and 1024 tracks."},
      {"1025 tracks and an unknown chunk", patched(unknown, 10, {0x04, 0x01}),
       "MIDI must contain between 1 and 1024 tracks."},
      {"extra header bytes", with(midi_fixture::header(1, 1, 480, 4), melody().chunk()), ""},
      {"an unknown chunk", unknown, "Incomplete MIDI track or unsupported block."},
      {"1 stray byte", with(good, {0}), "Incomplete MIDI track or unsupported block."},
      {"7 stray bytes", with(good, {'M', 'T', 'r', 'k', 0, 0, 0}), "Incomplete MIDI track or unsupported block."},
      {"a truncated track", truncated, "Truncated MIDI track."},
      {"one track more than declared", patched(two, 10, {0, 1}), "Track count does not match the MIDI header."},
      {"one track fewer than declared", patched(good, 10, {0, 2}), "Track count does not match the MIDI header."},
      {"three chunks for two", with(two, melody().chunk()), "Track count does not match the MIDI header."},
      {"format 3", patched(good, 8, {0, 3}), "Invalid MIDI file: invalid midi: invalid midi header"},
      {"-23 frames per second", patched(good, 12, {0xE9, 0x28}), "Invalid MIDI file: invalid midi: invalid midi header"},
      {"format 0 with two tracks, before the timing", smpte_format0_two, "Format 0 MIDI must contain exactly one track."},
      {"format 2", midi_fixture::file(2, 480, {melody(), melody()}),
       "Format 2 MIDI contains independent sequences. Export format 0 or 1 MIDI."},
      {"SMPTE timing", midi_fixture::file(1, 0xE728, {melody()}),
       "This MIDI uses SMPTE timing. Export a file with a musical PPQ grid."},
      {"zero PPQ", midi_fixture::file(1, 0, {melody()}), "MIDI PPQ resolution is zero."},
  });
}

TEST(MidiStructure, SixteenMebibytesIsTheCap) {
  // One sysex event pads the track to the exact size.
  auto padded = [](std::size_t pad) {
    return midi_fixture::file(1, 480, {Track().sysex(0, Bytes(pad, 0x01)).on(0, 60).off(480, 60).end()});
  };
  // The first build measures the overhead. Both pads need a four-byte length, so the overhead
  // stays the same: 14 bytes of header, 8 of chunk header, 6 before the payload and 13 of melody,
  // 41 in all. The second pad is therefore 16,777,175 bytes, which gives exactly 16,777,216.
  const std::size_t first = padded(16'000'000).size();
  Bytes file = padded(16'000'000 + 16'777'216 - first);
  ASSERT_EQ(file.size(), 16'777'216u);
  auto result = import_midi(file, "Big");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(has_warning(result->warnings, "Sequencer-specific data and SysEx messages are omitted."));
  // A stray byte after the last chunk is a structure error in a small file. Here the size message
  // is expected, so the size has to be tested before the chunks.
  file.push_back(0);
  EXPECT_EQ(message(file), "MIDI file exceeds 16 MB.");
}

// Track numbers in the messages count from 1. An event is decoded before its position after the
// end is judged: 0x40 with no running status is malformed, while a readable note in the same place
// is reported as an event after the end. A delta time may take four bytes at most, so the
// five-byte one is malformed although its value is 0.
TEST(MidiTracks, EndOfTrackRules) {
  expect_rows({
      {"an empty track", midi_fixture::file(1, 480, {melody(), Track()}),
       "Track 2 has no end-of-track event and may be incomplete."},
      {"no end of track", midi_fixture::file(1, 480, {Track().on(0, 60).off(480, 60)}),
       "Track 1 has no end-of-track event and may be incomplete."},
      {"events after the end", midi_fixture::file(1, 480, {Track().on(0, 60).off(480, 60).end().on(0, 62)}),
       "Track 1 contains events after its end."},
      {"an unreadable event after the end", midi_fixture::file(1, 480, {melody().raw({0x00, 0x40})}), kMalformed},
      {"two ends", midi_fixture::file(1, 480, {melody().end()}), "Track 1 contains events after its end."},
      {"a note left sounding", midi_fixture::file(1, 480, {Track().on(0, 60).end(480)}),
       "Track 1 has notes without NoteOff events. Their duration is unknown."},
      {"no notes at all", midi_fixture::file(1, 480, {Track().name(0, "Empty").end(1920)}),
       "MIDI contains no melodic notes to import."},
      {"a five-byte delta", midi_fixture::file(1, 480, {Track().raw({0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 9}).off(1, 60).end()}),
       kMalformed},
      {"a data byte with no running status", midi_fixture::file(1, 480, {Track().raw({0x00, 60, 100}).end()}), kMalformed},
      {"running status does not carry into the next track",
       midi_fixture::file(1, 480, {melody(), Track().raw({0x00, 0x90, 60, 1}).raw({0x10, 60, 0}).end(),
                                   Track().raw({0x00, 62, 100}).end()}),
       kMalformed},
  });
}

TEST(MidiTracks, RunningStatusAcrossNoteOnAndVelocityZero) {
  // Note On with running status, ended by running-status Note Ons of velocity 0.
  Track t;
  // The bytes 0x83 0x60 are a delta of 3 * 128 + 96 = 480. The later groups omit the status byte
  // and reuse 0x90.
  t.raw({0x00, 0x90, 60, 100}).raw({0x00, 64, 90}).raw({0x83, 0x60, 60, 0}).raw({0x00, 64, 0});
  t.raw({0x00, 0xFF, 0x01, 0x01, 'x'});  // a meta event cancels running status
  t.raw({0x00, 0x91, 67, 80}).raw({0x83, 0x60, 67, 0}).end();
  auto scan = scan_midi(midi_fixture::file(0, 480, {t}));
  ASSERT_TRUE(scan) << scan.error();
  // The fields are track, start, end, channel, key and velocity. Ticks are absolute: the third
  // note starts at 480, when the first two end, and its status 0x91 gives channel 1, counted from
  // 0.
  const std::vector<RawNote> expected = {
      {0, 0, 480, 0, 60, 100}, {0, 0, 480, 0, 64, 90}, {0, 480, 960, 1, 67, 80}};
  EXPECT_EQ(scan->notes, expected);
  EXPECT_TRUE(scan->text);
  EXPECT_EQ(scan->ignored_note_offs, 0u);

  // The same release as above, but with a meta event in between, so the data byte 60 no longer has
  // a status to run under.
  Track after_meta;
  after_meta.raw({0x00, 0x90, 60, 100}).raw({0x00, 0xFF, 0x01, 0x00}).raw({0x83, 0x60, 60, 0}).end();
  EXPECT_EQ(message(midi_fixture::file(0, 480, {after_meta})), kMalformed);
}

// The fixture counts channels from 0 and the messages from 1, so channel 9 is reported as 10.
// Sounding notes are told apart by channel as well as key, which is why one key on two channels is
// fine. The centre of the pitch bend is 8192, the only value accepted here; 8193 and 0 are both
// refused. An all-notes-off ends notes under the same zero-duration rule as a NoteOff.
TEST(MidiEvents, NotesAndControllers) {
  expect_rows({
      {"percussion note on", midi_fixture::file(1, 480, {melody(), Track().on(0, 36, 100, 9).off(10, 36, 9).end()}),
       "Channel 10 contains percussion. Export the melodic parts without percussion."},
      {"a note twice before release", midi_fixture::file(1, 480, {Track().on(0, 60).on(10, 60).off(10, 60).end()}),
       "Track 1 starts note 60 on channel 1 twice before release. Its duration is ambiguous."},
      {"twice on channel 3 of track 2",
       midi_fixture::file(1, 480, {melody(), Track().on(0, 61, 9, 2).on(0, 61, 9, 2).end()}),
       "Track 2 starts note 61 on channel 3 twice before release. Its duration is ambiguous."},
      {"one key on two channels", midi_fixture::file(1, 480, {Track().on(0, 60).on(0, 60, 90, 1).off(480, 60).off(0, 60, 1).end()}), ""},
      {"zero duration", midi_fixture::file(1, 480, {Track().on(0, 60).off(0, 60).end()}),
       "Note 60 on track 1 has zero duration."},
      {"zero duration by velocity 0", midi_fixture::file(1, 480, {melody(), Track().on(0, 72).on(0, 72, 0).end()}),
       "Note 72 on track 2 has zero duration."},
      {"pitch bend at centre", midi_fixture::file(1, 480, {Track().bend(0, 8192).on(0, 60).off(480, 60).end()}), ""},
      {"pitch bend 8193", midi_fixture::file(1, 480, {Track().bend(0, 8193).on(0, 60).off(480, 60).end()}),
       "MIDI contains pitch bends. Export a version without pitch bends."},
      {"pitch bend 0", midi_fixture::file(1, 480, {melody(), Track().bend(0, 0, 3).end()}),
       "MIDI contains pitch bends. Export a version without pitch bends."},
      {"all notes off at a note's own start", midi_fixture::file(1, 480, {Track().on(0, 60).cc(0, 123, 0).end()}),
       "Note 60 on track 1 has zero duration."},
  });
}

// A percussion NoteOn refuses the whole file, whereas a NoteOff on that channel has no note to end
// and is merely counted in a warning.
TEST(MidiEvents, PercussionNoteOffIsOnlyIgnored) {
  auto result = import_midi(midi_fixture::file(1, 480, {Track().on(0, 60).off(480, 60).off(0, 36, 9).end()}), "x");
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(has_warning(result->warnings,
                          "Ignored 1 NoteOff messages without an active note on the same track and channel."));
}

TEST(MidiEvents, AllNotesOffEndsOneChannelInKeyOrder) {
  // Controllers 120 (all sound off) and 123 (all notes off) must behave alike.
  for (int controller : {120, 123}) {
    Track t;
    // Keys start in the order 67, 60, 64 so that the expected list, 60, 64, 67, shows key order
    // and not starting order. Key 62 is on another channel and must sound on until tick 960.
    t.on(0, 67).on(0, 60).on(0, 64).on(0, 62, 70, 1);
    t.cc(480, controller, 0);               // ends 60, 64 and 67 of channel 1
    t.off(0, 60);                           // no longer sounding
    t.off(480, 62, 1);
    t.end();
    auto scan = scan_midi(midi_fixture::file(1, 480, {t}));
    ASSERT_TRUE(scan) << scan.error();
    const std::vector<RawNote> expected = {
        {0, 0, 480, 0, 60, 100}, {0, 0, 480, 0, 64, 100}, {0, 0, 480, 0, 67, 100}, {0, 0, 960, 1, 62, 70}};
    EXPECT_EQ(scan->notes, expected) << controller;
    EXPECT_TRUE(scan->all_notes_off);
    // The NoteOff for key 60 arrives after the controller has already ended that note, so it is
    // the one ignored.
    EXPECT_EQ(scan->ignored_note_offs, 1u);
  }
  // The flag is set even when the channel has nothing sounding.
  auto idle = scan_midi(midi_fixture::file(1, 480, {melody(), Track().cc(0, 123, 0, 5).end()}));
  ASSERT_TRUE(idle);
  EXPECT_TRUE(idle->all_notes_off);
}

TEST(MidiEvents, DroppedKindsSetTheirFlags) {
  // The order here must match the columns of the expected lists below.
  auto flags = [](const import::midi::MidiScan& s) {
    return std::vector<bool>{s.tempo, s.performance, s.sustain, s.text, s.system_exclusive, s.all_notes_off};
  };
  // Hides the Row at namespace scope: these cases look at the scan's flags, not at an import
  // message.
  struct Row {
    const char* what;
    Track extra;
    std::vector<bool> expected;  // tempo, performance, sustain, text, sysex, all notes off
  };
  // Escapes, sequencer-specific data and unknown meta types all share the SysEx flag. The last row
  // chains the meta types that are dropped without setting a flag, so a new flag for one of them
  // would show up there.
  const std::vector<Row> rows = {
      {"nothing extra", Track(), {0, 0, 0, 0, 0, 0}},
      {"tempo", Track().tempo(0, 400000), {1, 0, 0, 0, 0, 0}},
      {"sustain", Track().cc(0, 64, 127), {0, 0, 1, 0, 0, 0}},
      {"volume", Track().cc(0, 7, 100), {0, 1, 0, 0, 0, 0}},
      {"program", Track().event(0, {0xC0, 5}), {0, 1, 0, 0, 0, 0}},
      {"key pressure", Track().event(0, {0xA0, 60, 5}), {0, 1, 0, 0, 0, 0}},
      {"channel pressure", Track().event(0, {0xD0, 5}), {0, 1, 0, 0, 0, 0}},
      {"text", Track().meta(0, 0x01, {'a'}), {0, 0, 0, 1, 0, 0}},
      {"lyric", Track().meta(0, 0x05, {'a'}), {0, 0, 0, 1, 0, 0}},
      {"marker", Track().meta(0, 0x06, {'a'}), {0, 0, 0, 1, 0, 0}},
      {"cue point", Track().meta(0, 0x07, {'a'}), {0, 0, 0, 1, 0, 0}},
      {"sysex", Track().sysex(0, {0x7E, 0xF7}), {0, 0, 0, 0, 1, 0}},
      {"escape", Track().event(0, {0xF7, 0x01, 0xFA}), {0, 0, 0, 0, 1, 0}},
      {"sequencer-specific", Track().meta(0, 0x7F, {0, 1}), {0, 0, 0, 0, 1, 0}},
      {"an unknown meta type", Track().meta(0, 0x4B, {1}), {0, 0, 0, 0, 1, 0}},
      {"ignored meta types",
       Track().meta(0, 0x00, {0, 1}).meta(0, 0x02, {'c'}).meta(0, 0x04, {'i'}).meta(0, 0x08, {'p'}).meta(0, 0x09, {'d'})
           .meta(0, 0x20, {0}).meta(0, 0x21, {0}).meta(0, 0x54, {0, 0, 0, 0, 0}),
       {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    // The row is const and the builder methods modify the track, so the closing note goes on a
    // copy.
    Track t = row.extra;
    t.on(0, 60).off(480, 60).end();
    auto scan = scan_midi(midi_fixture::file(1, 480, {t}));
    ASSERT_TRUE(scan) << row.what << ": " << scan.error();
    EXPECT_EQ(flags(*scan), row.expected) << row.what;
    // Whatever the extra event is, it must neither add a note nor lose the one that follows.
    EXPECT_EQ(scan->notes.size(), 1u) << row.what;
  }
}

TEST(MidiEvents, SeveralTemposKeepTheNotesTicks) {
  // Both tracks hold notes at 0 to 480 and 960 to 1200. The second splits the first note's length
  // into 240 + 240 around a tempo change, so the ticks agree only if tempo never scales them.
  Track plain = Track().on(0, 60).off(480, 60).on(480, 62).off(240, 62).end();
  Track tempos = Track().tempo(0, 500000).on(0, 60).tempo(240, 300000).off(240, 60).tempo(0, 1000000).on(480, 62)
                     .off(240, 62).end();
  auto a = scan_midi(midi_fixture::file(1, 480, {plain}));
  auto b = scan_midi(midi_fixture::file(1, 480, {tempos}));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->notes, b->notes);
  EXPECT_FALSE(a->tempo);
  EXPECT_TRUE(b->tempo);
  auto chart = import_midi(midi_fixture::file(1, 480, {tempos}), "x");
  ASSERT_TRUE(chart);
  EXPECT_TRUE(has_warning(chart->warnings, "Tempo, instruments and performance controls are not stored."));
}

TEST(MidiEvents, EventLimitCountsOverAllTracksBeforeEachRead) {
  // Volume changes fill the file; two notes make it importable.
  auto file_with = [](std::size_t events, const Bytes& tail) {
    Track first = Track().on(0, 60).off(480, 60);
    Track second;
    // The four are the on, the off and one end in each track.
    const std::size_t fill = events - 4;  // two notes and two ends
    // Alternating the fill keeps each track near 125,000 events, far below the limit, so only a
    // count carried across tracks can reach it. With 250,000 events the first track has 125,001
    // and the second 124,999.
    for (std::size_t i = 0; i < fill; ++i) (i % 2 ? first : second).cc(0, 7, 100);
    second.raw(tail);
    return midi_fixture::file(1, 480, {first.end(), second.end()});
  };
  EXPECT_EQ(message(file_with(250'000, {})), "");
  EXPECT_EQ(message(file_with(250'001, {})), "MIDI exceeds the 250000-event limit.");
  // The limit is tested before the 250,001st event is read, so an unreadable
  // one is answered with it too.
  Track first = Track().on(0, 60).off(480, 60);
  // With the on, the off and the end this makes exactly 250,000 events, which leaves the
  // unreadable bytes as the next one.
  for (std::size_t i = 0; i < 249'997; ++i) first.cc(0, 7, 100);
  first.end().raw({0x00, 0x40});
  EXPECT_EQ(message(midi_fixture::file(1, 480, {first})), "MIDI exceeds the 250000-event limit.");
}

TEST(MidiEvents, NoteLimit) {
  Track t;
  // Each note lasts 60 ticks after a gap of 60, with no gap before the first. Keys 60 and 61
  // alternate.
  for (int i = 0; i < 65'536; ++i) t.on(i == 0 ? 0 : 60, 60 + i % 2, 100).off(60, 60 + i % 2);
  // 65,536 sixteenths make 2,048 bars, past the timeline, so look at the scan.
  auto scan = scan_midi(midi_fixture::file(1, 480, {Track(t).end()}));
  ASSERT_TRUE(scan) << scan.error();
  EXPECT_EQ(scan->notes.size(), 65'536u);
  Track more = t;
  more.on(0, 70).off(10, 70).end();
  EXPECT_EQ(message(midi_fixture::file(1, 480, {more})), "MIDI exceeds the 65536-note limit.");
  // A finished note past the limit is refused too.
  std::vector<RawNote> notes(65'535);
  EXPECT_TRUE(import::midi::finish_note(notes, 0, 0, 60, 100, 0, 10));
  EXPECT_EQ(import::midi::finish_note(notes, 0, 0, 60, 100, 10, 20).error(), "MIDI exceeds the 65536-note limit.");
  // The vector is already full here, so this also shows that the zero duration is reported before
  // the limit.
  EXPECT_EQ(import::midi::finish_note(notes, 2, 0, 61, 100, 10, 10).error(), "Note 61 on track 3 has zero duration.");
  // The refused calls must leave the vector as it was.
  EXPECT_EQ(notes.back(), (RawNote{0, 0, 10, 0, 60, 100}));
}

TEST(MidiSignatures, TimeAndKeySignatureEvents) {
  // Takes the track by value and adds a note and the end, since a file without notes would fail
  // for another reason.
  auto with_meta = [](Track meta) {
    meta.on(0, 60).off(480, 60).end();
    return midi_fixture::file(1, 480, {meta});
  };
  // The denominator is 2 to the given power, so power 6 means 64. Powers of 8 and above get the
  // message about the denominator; 6 and 7 get the general one. Length counts as well: 8/1 is 32
  // quarter notes and passes, 32/1 is 128 and fails, 2/32 is a quarter of a quarter note and
  // passes, and 1/32 is half of that and fails.
  expect_rows({
      {"power 8", with_meta(Track().time_signature(0, 4, 8)), "Unsupported MIDI time signature denominator."},
      {"power 255", with_meta(Track().time_signature(0, 4, 255)), "Unsupported MIDI time signature denominator."},
      {"power 6 (7/64)", with_meta(Track().time_signature(0, 7, 6)), "Unsupported MIDI time signature."},
      {"power 7", with_meta(Track().time_signature(0, 8, 7)), "Unsupported MIDI time signature."},
      {"numerator 0", with_meta(Track().time_signature(0, 0, 2)), "Unsupported MIDI time signature."},
      {"numerator 33", with_meta(Track().time_signature(0, 33, 5)), "Unsupported MIDI time signature."},
      {"32/1, 128 quarter notes", with_meta(Track().time_signature(0, 32, 0)), "Unsupported MIDI time signature."},
      {"1/32, an eighth of a quarter", with_meta(Track().time_signature(0, 1, 5)), "Unsupported MIDI time signature."},
      {"8/1, 32 quarter notes", with_meta(Track().time_signature(0, 8, 0)), ""},
      {"2/32", with_meta(Track().time_signature(0, 2, 5)), ""},
      {"32/32", with_meta(Track().time_signature(0, 32, 5)), ""},
      {"eight sharps", with_meta(Track().key_signature(0, 8)), "A key signature supports up to seven sharps or flats."},
      {"eight flats", with_meta(Track().key_signature(0, -8, true)), "A key signature supports up to seven sharps or flats."},
      {"seven flats", with_meta(Track().key_signature(0, -7)), ""},
      {"seven sharps, minor", with_meta(Track().key_signature(0, 7, true)), ""},
  });
  // A repeated signature at the same tick is kept twice; the scan does not merge duplicates. Power
  // 3 comes out as the denominator 8.
  auto scan = scan_midi(with_meta(Track().time_signature(0, 6, 3).key_signature(0, -2, true).time_signature(0, 6, 3)));
  ASSERT_TRUE(scan);
  const std::vector<import::midi::MeterEvent> meters = {{0, 6, 8}, {0, 6, 8}};
  const std::vector<import::midi::KeyEvent> keys = {{0, -2, true}};
  EXPECT_EQ(scan->meters, meters);
  EXPECT_EQ(scan->keys, keys);
}

TEST(MidiTitle, FirstUsableTrackNameElseTheFallback) {
  // Writes the names into one track in order. A failed import returns its message as the title, so
  // a mismatch shows the cause.
  auto title = [](std::initializer_list<std::string_view> names) {
    Track first = Track();
    for (std::string_view n : names) first.name(0, n);
    first.on(0, 60).off(480, 60).end();
    auto result = import_midi(midi_fixture::file(1, 480, {first}), "Fallback");
    return result ? result->chart.title : "error: " + result.error();
  };
  EXPECT_EQ(title({}), "Fallback");
  EXPECT_EQ(title({"  Blue Bossa "}), "Blue Bossa");
  EXPECT_EQ(title({"First", "Second"}), "First");
  // Once control characters and surrounding blanks are gone nothing is left, so the search goes on
  // to the next name.
  EXPECT_EQ(title({" \t\x01\x7f ", "Later"}), "Later");
  EXPECT_EQ(title({" \t\r\n  "}), "Fallback");
  // Control characters and the line separator are removed, not replaced by blanks, so the words
  // join up. In the case after this one, a stray 0xFF and a cut-off sequence give one replacement
  // each, but an encoded surrogate gives three, one for each byte. The literals there are split so
  // that a hex escape does not swallow the letter after it.
  EXPECT_EQ(title({"Line\nbreak\xc2\x85here\u2028"}), "Linebreakhere");
  // Invalid sequences become one U+FFFD each.
  EXPECT_EQ(title({"A\xff" "B\xe2\x82" "C\xed\xa0\x80"}), "A\uFFFDB\uFFFDC\uFFFD\uFFFD\uFFFD");
  const std::string long_name = " " + std::string(150, 'a') + std::string(100, 'b');
  // The cut to 200 characters comes before the trim: the leading blank uses one place, then 150 +
  // 49 letters fill the rest, so the title has 199.
  EXPECT_EQ(title({long_name}), std::string(150, 'a') + std::string(49, 'b'));
  // The limit counts characters, not bytes: 199 letters and one two-byte character are kept, 201
  // bytes in all.
  EXPECT_EQ(title({std::string(199, 'x') + "\u00e9\u00e9"}), std::string(199, 'x') + "\u00e9");

  // A later track's name is used when the first has none.
  auto later = import_midi(midi_fixture::file(1, 480, {melody(), Track().name(0, "Bass").end()}), "Fallback");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->chart.title, "Bass");
}

TEST(MidiFormats, FormatZeroAndOneWithTheSameMusicGiveTheSameChart) {
  // Power 2 makes this 3/4, so a bar is 3 * 480 = 1440 ticks and the end at 2880 closes the second
  // bar.
  Track conductor = Track().name(0, "Song").time_signature(0, 3, 2).key_signature(0, 1).tempo(0, 600000).end(2880);
  Track upper = Track().on(0, 67).off(960, 67).on(0, 71).off(480, 71).on(0, 72, 80).off(1440, 72).end();
  // The lower part is on channel 1 here too, so that the merged track can keep the same channels.
  Track lower = Track().on(0, 43, 70, 1).off(1440, 43, 1).on(0, 50, 70, 1).off(1440, 50, 1).end();
  // The same events merged into one track, channels kept.
  Track merged = Track().name(0, "Song").time_signature(0, 3, 2).key_signature(0, 1).tempo(0, 600000);
  // Deltas run from the previous event of either part: at tick 1440 both old notes end and both
  // new ones start with delta 0.
  merged.on(0, 67).on(0, 43, 70, 1).off(960, 67).on(0, 71).off(480, 71).off(0, 43, 1).on(0, 72, 80).on(0, 50, 70, 1)
      .off(1440, 72).off(0, 50, 1).end();
  auto one = import_midi(midi_fixture::file(1, 480, {conductor, upper, lower}), "x");
  auto zero = import_midi(midi_fixture::file(0, 480, {merged}), "x");
  ASSERT_TRUE(one) << one.error();
  ASSERT_TRUE(zero) << zero.error();
  // Compares whole charts and then the warnings, so a difference in any compared field fails. The
  // checks below pin one of the two charts to known values, in case both are wrong alike.
  EXPECT_EQ(one->chart, zero->chart);
  EXPECT_EQ(one->warnings, zero->warnings);
  EXPECT_EQ(one->chart.title, "Song");
  EXPECT_EQ(one->chart.meter, "3/4");
  EXPECT_EQ(one->chart.notation.key.fifths, 1);
  ASSERT_EQ(one->chart.notation.staves.size(), 2u);
  EXPECT_EQ(one->chart.notation.staves[0].clef, notation::Clef::Treble);
  EXPECT_EQ(one->chart.notation.staves[1].clef, notation::Clef::Bass);
  EXPECT_EQ(one->chart.bars.size(), 2u);
}

}  // namespace
