// The Standard MIDI File reader.
//
//   structure ........ check_structure: size, header chunk, the chunk walk
//   parser header .... header_checks: format, timing, resolution
//   events ........... Scanner: the event loop of each track and what each
//                      kind of event means; the active-note table
//   titles ........... track_title: a track name made fit for a chart title
#include "import/midi/reader.h"

#include <array>

#include "import/midi/smf.h"
#include "model/chart.h"
#include "notation/signature.h"
#include "notation/text.h"

namespace import::midi {

namespace {

using smf::Bytes;
using std::to_string;
using Check = std::expected<void, std::string>;

// Reads a Standard MIDI File into a MidiScan and hands it to the chart builder. scan_midi first
// walks the raw chunks, then parses the file and checks its header, and only then runs a Scanner
// over the tracks. The Scanner adds the events of all tracks to one shared scan, and a started
// note waits in the active-note table until its end is known. Times stay in the file's own ticks,
// and the resolution is filled in after the scan. The first problem ends the import with a
// message.
std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

// Does no range check, so the caller must know that four bytes follow `at`. The bytes are widened
// before shifting, because a top byte of 0x80 or more shifted as a signed int would reach the sign
// bit.
std::uint32_t be32(Bytes b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}

bool tag_at(Bytes b, std::size_t at, std::string_view tag) {
  for (std::size_t i = 0; i < tag.size(); ++i) {
    if (b[at + i] != static_cast<std::uint8_t>(tag[i])) return false;
  }
  return true;
}

std::string note_limit() { return "MIDI exceeds the " + to_string(kMaxNotes) + "-note limit."; }
std::string invalid_file(const std::string& description) { return "Invalid MIDI file: " + description; }
std::string no_end_of_track(std::uint64_t track) {
  return "Track " + to_string(track) + " has no end-of-track event and may be incomplete.";
}

// --- Structure -------------------------------------------------------------------------

// The file must be the header chunk and exactly the declared number of
// track chunks; nothing is skipped.
Check check_structure(Bytes bytes) {
  if (bytes.size() > kMaxFileBytes) return fail("MIDI file exceeds 16 MB.");
  // Fourteen bytes are the 8-byte chunk head and the 6-byte header body. This makes the fixed
  // reads up to byte 11 valid and keeps size - 8 below from wrapping.
  if (bytes.size() < 14 || !tag_at(bytes, 0, "MThd")) return fail("Missing standard MIDI header.");
  const std::uint32_t header = be32(bytes, 4);
  // A header longer than 6 bytes is accepted, and the walk starts after its full declared length.
  if (header < 6 || header > bytes.size() - 8) return fail("Incomplete MIDI header.");
  const std::size_t declared = (std::size_t{bytes[10]} << 8) | bytes[11];
  if (declared == 0 || declared > kMaxTracks) {
    return fail("MIDI must contain between 1 and " + to_string(kMaxTracks) + " tracks.");
  }
  const std::string mismatch = "Track count does not match the MIDI header.";
  std::size_t at = 8 + std::size_t{header};
  std::size_t found = 0;
  while (at < bytes.size()) {
    const std::size_t left = bytes.size() - at;
    // The length test must come first, since the tag and the length field are read from these 8
    // bytes.
    if (left < 8 || !tag_at(bytes, at, "MTrk")) return fail("Incomplete MIDI track or unsupported block.");
    const std::uint32_t length = be32(bytes, at + 4);
    // Compared with what is left after the chunk head, so `at` can reach the end of the file but
    // never pass it. The subtraction that gives `left` relies on that.
    if (length > left - 8) return fail("Truncated MIDI track.");
    if (++found > declared) return fail(mismatch);
    at += 8 + std::size_t{length};
  }
  if (found < declared) return fail(mismatch);
  return {};
}

Check header_checks(const smf::Header& header) {
  if (header.format == smf::Format::SingleTrack && header.track_count != 1) {
    return fail("Format 0 MIDI must contain exactly one track.");
  }
  if (header.format == smf::Format::Sequential) {
    return fail("Format 2 MIDI contains independent sequences. Export format 0 or 1 MIDI.");
  }
  if (header.timing.kind == smf::Timing::Timecode) {
    return fail("This MIDI uses SMPTE timing. Export a file with a musical PPQ grid.");
  }
  // The chart builder divides by this resolution, so zero has to stop here.
  if (header.timing.ticks_per_quarter == 0) return fail("MIDI PPQ resolution is zero.");
  return {};
}

// --- Titles ------------------------------------------------------------------------------

// The length of the UTF-8 sequence at `i` when it is valid, else the length
// of its longest valid beginning (at least 1), which becomes one U+FFFD.
std::pair<std::size_t, bool> utf8_sequence(Bytes b, std::size_t i) {
  const std::uint8_t c = b[i];
  if (c < 0x80) return {1, true};
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    // Some lead bytes narrow the second byte. After E0 and F0 this shuts out overlong forms, after
    // ED surrogates, and after F4 code points above U+10FFFF.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return {1, false};
  }
  // k counts the bytes accepted so far. For E2 82 41 it stops at 2 of 3, so the caller writes one
  // replacement character and reads 41 afresh as the letter A.
  std::size_t k = 1;
  for (; k < length && i + k < b.size(); ++k) {
    const std::uint8_t next = b[i + k];
    const bool ok = k == 1 ? next >= low && next <= high : (next & 0xC0) == 0x80;
    if (!ok) break;
  }
  return {k, k == length};
}

// Decoded with invalid sequences replaced, control and separator characters
// dropped, cut to the title's length and trimmed.
std::string track_title(Bytes raw) {
  std::string out;
  std::size_t chars = 0;
  // Only kept characters count towards the limit, so dropped control characters do not shorten the
  // title.
  for (std::size_t i = 0; i < raw.size() && chars < model::kMaxTitleChars;) {
    const auto [length, valid] = utf8_sequence(raw, i);
    const std::string_view piece =
        valid ? std::string_view(reinterpret_cast<const char*>(raw.data() + i), length) : "\uFFFD";
    i += length;
    std::size_t at = 0;
    if (notation::is_control_or_separator(notation::next_char(piece, at))) continue;
    out += piece;
    ++chars;
  }
  // Trimming comes after the cut, so a space left at the cut goes too. The result may be empty,
  // and Scanner::meta then waits for a later track name.
  notation::trim_unicode_space(out);
  return out;
}

// --- Events ---------------------------------------------------------------------------

// The notes of one track whose Note On has been seen and whose end has not,
// by (channel, key).
class ActiveNotes {
 public:
  struct Note {
    bool sounding = false;
    std::uint64_t start = 0;
    std::uint8_t velocity = 0;
  };

  // Gives each channel a block of 128 keys, so channel 2, key 60 is 2 x 128 + 60 = 316. Channels
  // must be below 16 and keys below 128, as the index is not checked.
  static std::size_t slot(std::uint8_t channel, std::uint8_t key) { return std::size_t{channel} * 128 + key; }
  Note& at(std::uint8_t channel, std::uint8_t key) { return notes_[slot(channel, key)]; }
  std::size_t count() const { return count_; }
  // The entry must be silent, otherwise the same key would be counted twice. note_on checks this
  // first.
  void start(Note& n, std::uint64_t tick, std::uint8_t velocity) {
    n = {true, tick, velocity};
    ++count_;
  }
  // Returns a copy because the entry is free for reuse afterwards. Calling it on a silent entry
  // would take count_ out of step, and from zero it would wrap.
  Note take(Note& n) {
    const Note taken = n;
    n.sounding = false;
    --count_;
    return taken;
  }

 private:
  std::array<Note, 16 * 128> notes_{};
  std::size_t count_ = 0;
};

// Serves one run only, since run moves the collected scan out. The event count goes on across
// tracks, while the tick position starts again at zero for each.
class Scanner {
 public:
  std::expected<MidiScan, std::string> run(smf::Tracks tracks);

 private:
  Check track(Bytes chunk);
  Check handle(const smf::Event& e);
  Check note_on(const smf::Event& e);
  Check note_off(std::uint8_t channel, std::uint8_t key);
  Check control_change(const smf::Event& e);
  Check meta(const smf::Event& e);
  Check time_signature(const smf::Event& e);

  MidiScan scan_;
  ActiveNotes active_;
  std::uint64_t events_ = 0;
  std::uint64_t track_ = 0;  // index of the track being read
  std::uint64_t tick_ = 0;
};

std::expected<MidiScan, std::string> Scanner::run(smf::Tracks tracks) {
  for (track_ = 0;; ++track_) {
    auto chunk = tracks.next();
    if (!chunk) break;
    if (!*chunk) return fail(invalid_file(chunk->error()));
    if (auto t = track(**chunk); !t) return std::unexpected(std::move(t.error()));
  }
  if (scan_.notes.empty()) return fail("MIDI contains no melodic notes to import.");
  return std::move(scan_);
}

Check Scanner::track(Bytes chunk) {
  const std::uint64_t number = track_ + 1;
  // Handled apart because the loop below reads an event before it asks whether the chunk is at its
  // end.
  if (chunk.empty()) return fail(no_end_of_track(number));
  smf::TrackReader reader(chunk);
  tick_ = 0;
  bool ended = false;
  for (;;) {
    if (events_ >= kMaxEvents) return fail("MIDI exceeds the " + to_string(kMaxEvents) + "-event limit.");
    auto next = reader.next();
    if (!next) return fail(invalid_file(next.error()));
    // Reached when bytes remain after the end-of-track event. They are read once more, so damaged
    // bytes get the parser's message and a readable event gets this one.
    if (ended) return fail("Track " + to_string(number) + " contains events after its end.");
    // Rearranged so that the test itself cannot overflow.
    if (next->delta > UINT64_MAX - tick_) return fail("MIDI time exceeds the supported range.");
    tick_ += next->delta;
    ++events_;
    const smf::Event& e = next->event;
    if (e.is_meta(smf::meta::kEndOfTrack)) {
      // Tracks can differ in length, and the longest one sets the end of the music.
      scan_.last_end = std::max(scan_.last_end, tick_);
      ended = true;
      if (!reader.at_end()) continue;
      // A track can succeed only with no note still sounding. The table is not cleared between
      // tracks, so this is what keeps one track's notes from being ended by the next.
      if (active_.count() > 0) {
        return fail("Track " + to_string(number) + " has notes without NoteOff events. Their duration is unknown.");
      }
      return {};
    }
    if (auto h = handle(e); !h) return h;
    if (reader.at_end()) return fail(no_end_of_track(number));
  }
}

Check Scanner::handle(const smf::Event& e) {
  switch (e.kind) {
    case smf::EventKind::NoteOn:
      // A Note On with velocity 0 is the MIDI shorthand for Note Off.
      if (e.data2 > 0) return note_on(e);
      return note_off(e.channel, e.data1);
    case smf::EventKind::NoteOff:
      return note_off(e.channel, e.data1);
    case smf::EventKind::ControlChange:
      return control_change(e);
    case smf::EventKind::ProgramChange:
    case smf::EventKind::PolyAftertouch:
    case smf::EventKind::ChannelAftertouch:
      scan_.performance = true;
      return {};
    case smf::EventKind::PitchBend:
      // 8192 is the centre of the 14-bit bend range, so messages that merely reset the wheel are
      // accepted.
      if (e.bend != 8192) return fail("MIDI contains pitch bends. Export a version without pitch bends.");
      return {};
    case smf::EventKind::SysEx:
    case smf::EventKind::Escape:
      scan_.system_exclusive = true;
      return {};
    case smf::EventKind::Meta:
      return meta(e);
  }
  return {};
}

Check Scanner::note_on(const smf::Event& e) {
  // Channels count from 0 here, so 9 is the channel that users know as 10.
  if (e.channel == 9) return fail("Channel 10 contains percussion. Export the melodic parts without percussion.");
  ActiveNotes::Note& n = active_.at(e.channel, e.data1);
  if (n.sounding) {
    return fail("Track " + to_string(track_ + 1) + " starts note " + to_string(e.data1) + " on channel " +
                to_string(e.channel + 1) + " twice before release. Its duration is ambiguous.");
  }
  active_.start(n, tick_, e.data2);
  // Sounding notes are included because each will need a place in the list when it ends. The limit
  // is therefore noticed at the start of a note.
  if (scan_.notes.size() + active_.count() > kMaxNotes) return fail(note_limit());
  return {};
}

// Ends a note for a Note Off, a Note On with velocity 0 and the all-off controllers alike. An end
// with nothing sounding is only counted, for the review warning.
Check Scanner::note_off(std::uint8_t channel, std::uint8_t key) {
  ActiveNotes::Note& n = active_.at(channel, key);
  if (!n.sounding) {
    ++scan_.ignored_note_offs;
    return {};
  }
  const ActiveNotes::Note started = active_.take(n);
  return finish_note(scan_.notes, track_, channel, key, started.velocity, started.start, tick_);
}

Check Scanner::control_change(const smf::Event& e) {
  switch (e.data1) {
    // The pedal is noted but does not lengthen notes, so each still ends at its own Note Off.
    case 64:
      scan_.sustain = true;
      return {};
    case 120:  // All Sound Off
    case 123:  // All Notes Off
      scan_.all_notes_off = true;
      for (std::uint8_t key = 0; key < 128; ++key) {
        // Silent keys are passed over, since note_off would count every one of them as an ignored
        // message.
        if (!active_.at(e.channel, key).sounding) continue;
        if (auto off = note_off(e.channel, key); !off) return off;
      }
      return {};
    default:
      scan_.performance = true;
      return {};
  }
}

Check Scanner::meta(const smf::Event& e) {
  namespace meta = smf::meta;
  switch (e.meta_type) {
    case meta::kText:
    case meta::kLyric:
    case meta::kMarker:
    case meta::kCuePoint:
      scan_.text = true;
      return {};
    case meta::kTempo:
      scan_.tempo = true;
      return {};
    case meta::kTrackName:
      // The first track name that yields a non-empty title wins, in the order the tracks are read.
      if (!scan_.title) {
        std::string title = track_title(e.data);
        if (!title.empty()) scan_.title = std::move(title);
      }
      return {};
    case meta::kTimeSignature:
      return time_signature(e);
    case meta::kKeySignature: {
      const smf::KeySignature k = e.key_signature();
      // Checked before it is stored, so a key signature outside the supported range ends the
      // import here.
      if (auto v = notation::KeySignature{k.fifths}.validate(); !v) return v;
      scan_.keys.push_back(KeyEvent{tick_, k.fifths, k.minor});
      return {};
    }
    case meta::kSequenceNumber:
    case meta::kCopyright:
    case meta::kInstrumentName:
    case meta::kProgramName:
    case meta::kDeviceName:
    case meta::kChannelPrefix:
    case meta::kPort:
    case meta::kSmpteOffset:
      // These types are passed over without setting a flag, so they cause no review warning.
      return {};
    default:  // sequencer-specific and unrecognised types
      scan_.system_exclusive = true;
      return {};
  }
}

Check Scanner::time_signature(const smf::Event& e) {
  const smf::TimeSignature t = e.time_signature();
  // Must come before the shift below, which is undefined for a power as large as the width of
  // unsigned.
  if (t.denominator_power >= 8) return fail("Unsupported MIDI time signature denominator.");
  const unsigned numerator = t.numerator;
  const unsigned denominator = 1u << t.denominator_power;
  // 0.25 <= 4 x numerator / denominator <= 32 quarter notes per bar.
  const bool quarters_ok = 16 * numerator >= denominator && numerator <= 8 * denominator;
  // Powers up to 5 allow denominators up to 32, which fit the 8-bit field. For 6/8, 96 >= 8 and 6
  // <= 64 hold. 1/32 fails because 16 < 32, and 32/2 fails because 32 > 16.
  if (t.denominator_power >= 6 || numerator == 0 || numerator > 32 || !quarters_ok) {
    return fail("Unsupported MIDI time signature.");
  }
  scan_.meters.push_back(MeterEvent{tick_, t.numerator, static_cast<std::uint8_t>(denominator)});
  return {};
}

}  // namespace

std::expected<void, std::string> finish_note(std::vector<RawNote>& notes, std::uint64_t track, std::uint8_t channel,
                                             std::uint8_t key, std::uint8_t velocity, std::uint64_t start,
                                             std::uint64_t end) {
  // Ticks never run backwards within a track, so equal times are the only way to get a note
  // without length.
  if (start == end) return fail("Note " + to_string(key) + " on track " + to_string(track + 1) + " has zero duration.");
  if (notes.size() >= kMaxNotes) return fail(note_limit());
  notes.push_back(RawNote{track, start, end, channel, key, velocity});
  return {};
}

std::expected<MidiScan, std::string> scan_midi(std::span<const std::uint8_t> bytes) {
  // Runs before the parser because it insists that the file consist of the declared chunks and
  // nothing else.
  if (auto s = check_structure(bytes); !s) return std::unexpected(std::move(s.error()));
  auto file = smf::parse(bytes);
  if (!file) return fail(invalid_file(file.error()));
  if (auto h = header_checks(file->header); !h) return std::unexpected(std::move(h.error()));
  Scanner scanner;
  auto scan = scanner.run(file->tracks);
  // The Scanner never sees the resolution, so a successful scan receives it here, before
  // build_chart needs it.
  if (scan) scan->ppq = file->header.timing.ticks_per_quarter;
  return scan;
}

ImportOutcome import_midi(std::span<const std::uint8_t> bytes, std::string_view fallback_title) {
  auto scan = scan_midi(bytes);
  if (!scan) return std::unexpected(std::move(scan.error()));
  return build_chart(std::move(*scan), fallback_title);
}

}  // namespace import::midi
