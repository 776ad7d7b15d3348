// The Standard MIDI File parser on its own: header fields, chunks,
// variable-length quantities, running status and event decoding.
#include <gtest/gtest.h>

#include "import/midi/smf.h"
#include "import/midi/smf_builder.h"

namespace {

using midi_fixture::Bytes;
using midi_fixture::Track;

// Decodes a whole track through one reader, so a status byte read in one event can serve the next.
// Stops at the first event that fails and returns those decoded before it. The error string is
// written only on failure, so a caller passes an empty one and reads "still empty" as success.
std::vector<smf::TrackEvent> read_all(const Bytes& track_data, std::string* error = nullptr) {
  smf::TrackReader reader(track_data);
  std::vector<smf::TrackEvent> out;
  while (!reader.at_end()) {
    auto e = reader.next();
    if (!e) {
      if (error) *error = e.error();
      // Stopping here keeps the events decoded so far, which lets a test count how far a damaged
      // track was read.
      break;
    }
    out.push_back(*e);
  }
  return out;
}

// Each byte carries seven bits and its high bit says that another follows: 0x81 0x00 is 1 * 128 +
// 0 = 0x80, and 0xFF 0x7F is 127 * 128 + 127 = 0x3FFF. Four bytes give 28 bits, hence the top
// value 0x0FFFFFFF.
TEST(SmfVlq, ReadsOneToFourBytesAndRefusesAFifth) {
  struct Case {
    Bytes bytes;
    std::optional<std::uint32_t> value;
    // Bytes left in the view after the call. A success takes just the bytes of the quantity; a
    // refusal leaves the view at its full length, as the five-byte row shows.
    std::size_t left;
  } cases[] = {
      {{0x00}, 0, 0},
      {{0x7F, 0xAA}, 0x7F, 1},
      {{0x81, 0x00}, 0x80, 0},
      {{0xFF, 0x7F}, 0x3FFF, 0},
      {{0x81, 0x80, 0x00}, 0x4000, 0},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 0},
      {{0x80, 0x80, 0x80, 0x80, 0x00}, std::nullopt, 5},  // five bytes
      {{0x81}, std::nullopt, 1},                          // cut short
      {{}, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    // The read shortens the view it is given, so each case needs a new one.
    smf::Bytes view(c.bytes);
    EXPECT_EQ(smf::read_vlq(view), c.value) << testing::PrintToString(c.bytes);
    EXPECT_EQ(view.size(), c.left);
  }
  // Round trip through the builder at both sides of each length change: 127 and 128, 16383 and
  // 16384, 2097151 and 2097152, then the largest value.
  for (std::uint32_t v : {0u, 127u, 128u, 16383u, 16384u, 2097151u, 2097152u, 0x0FFFFFFFu}) {
    const Bytes b = midi_fixture::vlq(v);
    smf::Bytes view(b);
    EXPECT_EQ(smf::read_vlq(view), v);
  }
}

// The third builder argument is the timing word. With its high bit clear it is ticks per quarter
// note. With it set, the upper byte is a negative frame rate and the lower byte the ticks per
// frame: 0xE728 has 0xE7 = -25 and 0x28 = 40.
TEST(SmfHeader, ReadsFormatTracksAndTiming) {
  struct Case {
    Bytes file;
    std::optional<smf::Header> header;  // none: invalid
  } cases[] = {
      {midi_fixture::header(0, 1, 480), smf::Header{smf::Format::SingleTrack, 1, {smf::Timing::Metrical, 480}}},
      {midi_fixture::header(1, 3, 96), smf::Header{smf::Format::Parallel, 3, {smf::Timing::Metrical, 96}}},
      {midi_fixture::header(2, 2, 0x7FFF), smf::Header{smf::Format::Sequential, 2, {smf::Timing::Metrical, 32767}}},
      {midi_fixture::header(1, 1, 0), smf::Header{smf::Format::Parallel, 1, {smf::Timing::Metrical, 0}}},
      {midi_fixture::header(1, 1, 0xE728), smf::Header{smf::Format::Parallel, 1, {smf::Timing::Timecode, 0, 25, 40}}},
      {midi_fixture::header(1, 1, 0xE350), smf::Header{smf::Format::Parallel, 1, {smf::Timing::Timecode, 0, 29, 80}}},
      {midi_fixture::header(1, 1, 480, 4), smf::Header{smf::Format::Parallel, 1, {smf::Timing::Metrical, 480}}},
      {midi_fixture::header(3, 1, 480), std::nullopt},
      {midi_fixture::header(1, 1, 0xE950), std::nullopt},  // -23 frames per second
      {midi_fixture::header(1, 1, 0x8000), std::nullopt},
      {Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 5, 0, 1, 0, 1, 1}, std::nullopt},
      {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = smf::parse(c.file);
    // Must be an ASSERT: the lines below read the expected header whenever parsing succeeded, and
    // that is valid only if both sides agree.
    ASSERT_EQ(parsed.has_value(), c.header.has_value()) << testing::PrintToString(c.file);
    if (!parsed) {
      EXPECT_EQ(parsed.error(), smf::kInvalidHeader);
      continue;
    }
    EXPECT_EQ(parsed->header.format, c.header->format);
    EXPECT_EQ(parsed->header.track_count, c.header->track_count);
    EXPECT_EQ(parsed->header.timing, c.header->timing);
  }
}

// Asking for the next track answers on two levels: the outer value is empty when no chunk is left,
// the inner one is empty when a chunk is there but broken.
TEST(SmfTracks, HandsOutTrackChunksAndSkipsOtherTypes) {
  Bytes file = midi_fixture::header(1, 2, 480, 2);
  midi_fixture::append(file, Track().end().chunk());
  // A chunk of another type is stepped over by its stated length. Three is odd on purpose for the
  // check: the next chunk follows at once, with no padding byte.
  midi_fixture::append(file, midi_fixture::text("XFIH"));
  midi_fixture::append(file, midi_fixture::be32(3));
  midi_fixture::append(file, {1, 2, 3});
  midi_fixture::append(file, Track().on(0, 60).chunk());
  auto parsed = smf::parse(file);
  ASSERT_TRUE(parsed);
  auto first = parsed->tracks.next();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((**first).size(), 4u);
  auto second = parsed->tracks.next();
  ASSERT_TRUE(second && *second);
  EXPECT_EQ((**second).size(), 4u);
  EXPECT_FALSE(parsed->tracks.next());

  // The chunk claims 10 bytes and holds 2. Parsing still succeeds, and the fault shows only when
  // the track is asked for; after it the iteration ends.
  Bytes cut = midi_fixture::header(1, 1, 480);
  midi_fixture::append(cut, midi_fixture::text("MTrk"));
  midi_fixture::append(cut, midi_fixture::be32(10));
  midi_fixture::append(cut, {0, 0xFF});
  auto broken = smf::parse(cut);
  ASSERT_TRUE(broken);
  auto chunk = broken->tracks.next();
  ASSERT_TRUE(chunk);
  EXPECT_FALSE(*chunk);
  EXPECT_FALSE(broken->tracks.next());
}

TEST(SmfEvents, DecodesEveryKind) {
  Track t;
  t.raw({0x00, 0x93, 60, 100})      // note on, channel 4
      .raw({0x10, 0x83, 60, 0})     // note off
      .raw({0x00, 0xA1, 61, 5})     // key pressure
      .raw({0x00, 0xB2, 64, 127})   // controller
      .raw({0x00, 0xC5, 7})         // program
      .raw({0x00, 0xD6, 9})         // channel pressure
      .raw({0x00, 0xEF, 0x01, 0x40})  // pitch bend 8193
      .sysex(0, {0x7E, 0xF7})
      .raw({0x00, 0xF7, 0x01, 0xF8})  // escape
      .tempo(0, 500000)
      .time_signature(0, 6, 3)
      .key_signature(0, -3, true)
      .meta(0, 0x7F, {1, 2})
      .meta(0, 0x00, {})
      .end(0x81);
  std::string error;
  const auto events = read_all(t.data, &error);
  ASSERT_EQ(error, "");
  // Stops the test on a wrong count, since the checks below index up to event 14.
  ASSERT_EQ(events.size(), 15u);
  using K = smf::EventKind;
  const K kinds[] = {K::NoteOn,   K::NoteOff, K::PolyAftertouch, K::ControlChange, K::ProgramChange,
                     K::ChannelAftertouch, K::PitchBend, K::SysEx, K::Escape, K::Meta,
                     K::Meta,     K::Meta,    K::Meta,   K::Meta,   K::Meta};
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].event.kind, kinds[i]) << i;
  // The channel is the low half of the status byte and counts from 0, so 0x93 gives 3.
  EXPECT_EQ(events[0].event.channel, 3);
  EXPECT_EQ(events[0].event.data1, 60);
  EXPECT_EQ(events[0].event.data2, 100);
  EXPECT_EQ(events[1].delta, 0x10u);
  EXPECT_EQ(events[4].event.data1, 7);
  EXPECT_EQ(events[5].event.data1, 9);
  // The low seven bits come first: 0x01 + 0x40 * 128 = 8193.
  EXPECT_EQ(events[6].event.bend, 8193);
  // The closing 0xF7 stays in the payload, so 0x7E 0xF7 counts as two bytes.
  EXPECT_EQ(events[7].event.data.size(), 2u);
  EXPECT_EQ(events[8].event.data[0], 0xF8);
  EXPECT_EQ(events[9].event.tempo(), 500000u);
  EXPECT_EQ(events[10].event.time_signature().numerator, 6);
  // The denominator is held as a power of two: 3 stands for 8, which makes this 6/8.
  EXPECT_EQ(events[10].event.time_signature().denominator_power, 3);
  EXPECT_EQ(events[11].event.key_signature().fifths, -3);
  EXPECT_TRUE(events[11].event.key_signature().minor);
  EXPECT_EQ(events[12].event.meta_type, 0x7F);
  EXPECT_TRUE(events[14].event.is_meta(smf::meta::kEndOfTrack));
  EXPECT_EQ(events[14].delta, 0x81u);
}

// A data byte where a status is due reuses the last channel status. Meta and system-exclusive
// events clear it, so a track that goes on with data bytes after one fails there, with the two
// events before it already counted.
TEST(SmfEvents, RunningStatusIsKeptUntilSystemExclusiveOrMeta) {
  struct Case {
    const char* what;
    Bytes data;
    std::size_t events;  // read before the end or the failure
    bool fails;
  } cases[] = {
      {"note on and note off with velocity 0", {0x00, 0x90, 60, 100, 0x10, 60, 0, 0x00, 62, 90}, 3, false},
      {"a data byte first", {0x00, 60, 100}, 0, true},
      {"after a meta event", {0x00, 0x90, 60, 100, 0x00, 0xFF, 0x01, 0x00, 0x00, 60, 0}, 2, true},
      {"after a system-exclusive event", {0x00, 0x90, 60, 100, 0x00, 0xF0, 0x00, 0x00, 60, 0}, 2, true},
      {"a new status after a meta event", {0x00, 0xFF, 0x01, 0x00, 0x00, 0x80, 60, 0, 0x00, 61, 0}, 3, false},
      {"program change under running status", {0x00, 0xC0, 5, 0x00, 6}, 2, false},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto events = read_all(c.data, &error);
    EXPECT_EQ(events.size(), c.events) << c.what;
    EXPECT_EQ(error, c.fails ? std::string(smf::kMalformedEvent) : "") << c.what;
  }
}

// The meta rows with a wrong length matter because the payload is all present: end of track must
// have 0 bytes, tempo 3, time signature 4 and key signature 2.
TEST(SmfEvents, MalformedEventsAreRefused) {
  const Bytes cases[] = {
      {0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 1},  // five-byte delta
      {0x00},                                       // a delta and nothing else
      {0x00, 0x90, 60},                             // one data byte short
      {0x00, 0x90, 60, 0x80},                       // a status byte as data
      {0x00, 0xFF},                                 // no meta type
      {0x00, 0xFF, 0x01, 0x05, 'a'},                // payload past the end
      {0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x00},   // five-byte length
      {0x00, 0xFF, 0x2F, 0x01, 0x00},               // end of track with a payload
      {0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1},         // short tempo
      {0x00, 0xFF, 0x58, 0x03, 4, 2, 24},           // short time signature
      {0x00, 0xFF, 0x59, 0x01, 0},                  // short key signature
      {0x00, 0xF8},                                 // a real-time message
      {0x00, 0xF2, 0x00, 0x00},                     // a system common message
  };
  for (const Bytes& data : cases) {
    std::string error;
    read_all(data, &error);
    // The string starts empty for each case, so input that decodes without complaint fails this
    // check.
    EXPECT_EQ(error, smf::kMalformedEvent) << testing::PrintToString(data);
  }
}

}  // namespace
