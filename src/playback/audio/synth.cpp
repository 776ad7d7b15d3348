// The synthesizer
//
//   1. Voices: one sample, the three ways a voice starts, stealing
//   2. Commands
//   3. One buffer: its start, each frame, its end
//   4. Sample types and the render callback
#include "playback/audio/synth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

namespace playback::audio {

namespace {

// Click frequencies in hertz, about what pitch_frequency gives for pitches 92 and 85.
constexpr float kHighClick = 1661.21875f;
constexpr float kLowClick = 1108.7306f;

// A float's place in the total order of floating-point values (-NaN below
// -inf, +NaN above +inf), as a signed integer.
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  // For a negative float this flips every bit but the sign, so larger magnitudes sort lower:
  // -1.0f, 0xBF800000, becomes 0xC07FFFFF. Positive floats keep their bits.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  // Unsigned addition wraps, and a wrapped sum is smaller than either term: 0xFFFFFFF0 + 0x20
  // gives 0x10.
  const std::uint32_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint32_t>::max() : sum;
}

}  // namespace

// --- 1. Voices ----------------------------------------------------------------------

float pitch_frequency(std::uint8_t pitch) {
  // Twelve steps double the frequency: 69 gives 440 Hz, 81 gives 880 Hz.
  return 440.0f * std::exp2((static_cast<float>(pitch) - 69.0f) / 12.0f);
}

float Voice::next_sample(std::uint32_t tick, const SineTable& table, float release_multiplier) {
  // A counted voice ends after its own number of frames, whatever the transport does; the other
  // kind ends when the transport's tick reaches end_tick. From then on the level also shrinks by
  // the release factor each frame, until mix removes the voice.
  const bool released = hold == Hold::Counted ? hold_samples == 0 : tick >= end_tick;
  if (released) {
    level *= release_multiplier;
  } else if (hold == Hold::Counted) {
    --hold_samples;
  }
  attack = std::min(attack + attack_step, 1.0f);
  const std::uint32_t i = static_cast<std::uint32_t>(phase * static_cast<float>(kSineSize)) % kSineSize;
  phase += step;
  // Subtracting 1 rather than resetting keeps the fraction, so the pitch does not drift.
  if (phase >= 1.0f) phase -= 1.0f;
  float s = table[i];
  // The overtones are left out where they would near half the sample rate and alias: twice 0.24
  // and three times 0.16 are both 0.48 of the rate.
  if (step < 0.24f) s += harmonic * table[(2 * i) % kSineSize];
  if (step < 0.16f) s += harmonic * 0.54f * table[(3 * i) % kSineSize];
  level *= decay;
  harmonic *= harmonic_decay;
  return attack * s * level;
}

Synth Synth::make(std::shared_ptr<PlaybackOptions> options, float sample_rate) {
  Synth s;
  // start_voice never goes beyond kMaxVoices, so adding a voice while rendering needs no
  // allocation.
  s.voices.reserve(kMaxVoices);
  for (std::size_t i = 0; i < kSineSize; ++i) {
    s.sine[i] = std::sin(static_cast<float>(i) * 6.2831855f * (1.0f / static_cast<float>(kSineSize)));
  }
  s.options = std::move(options);
  s.sample_rate = sample_rate;
  // The level falls to 1/e in 1/83 s, about 12 ms, at any sample rate.
  s.release = std::exp(-83.0f / sample_rate);
  return s;
}

Voice Synth::note_voice(const NoteEvent& event) const {
  // An event with a source is a staff note, one without is a chord tone; advance_transport tells
  // them apart the same way.
  const bool staff = event.source.has_value();
  const float frequency = pitch_frequency(event.pitch);
  const float velocity = static_cast<float>(event.velocity);
  Voice v;
  v.hold = Hold::UntilEnd;
  v.end_tick = event.end;
  v.step = frequency / sample_rate;
  v.level = (staff ? 0.19f : 0.089f) * velocity / 100.0f;
  v.attack_step = 1.0f / (sample_rate * 0.004f);
  // Higher notes die away faster: the rate is about 1.0 per second at 440 Hz and 3.2 at 4400 Hz.
  v.decay = std::exp(-(0.00056f * frequency + 0.76f) / sample_rate);
  v.harmonic = velocity / 190.0f;
  v.harmonic_decay = std::exp(-5.0f / sample_rate);
  v.kind = staff ? VoiceKind::StaffNote : VoiceKind::ChordTone;
  return v;
}

Voice Synth::click_voice(bool first_beat) const {
  const float frequency = first_beat ? kHighClick : kLowClick;
  Voice v;
  v.hold = Hold::Counted;
  // About 2160 frames at 48 kHz, after which the release begins.
  v.hold_samples = static_cast<std::uint64_t>(0.045f * sample_rate);
  v.step = frequency / sample_rate;
  v.level = first_beat ? 0.1836f : 0.1309f;
  v.attack_step = 1.0f / (sample_rate * 0.0007f);
  v.decay = std::exp(-115.0f / sample_rate);
  v.harmonic = 0.48f;
  v.harmonic_decay = std::exp(-5.0f / sample_rate);
  v.kind = VoiceKind::Click;
  return v;
}

Voice Synth::preview_voice(std::uint8_t pitch, float base_level) const {
  const float frequency = pitch_frequency(pitch);
  Voice v;
  v.hold = Hold::Counted;
  v.hold_samples = static_cast<std::uint64_t>(0.38f * sample_rate);
  v.step = frequency / sample_rate;
  // A base level of 95 gives 0.1235, and 67 gives 0.0871.
  v.level = base_level * 0.13f / 100.0f;
  v.attack_step = 1.0f / (sample_rate * 0.004f);
  v.decay = std::exp(-(0.00056f * frequency + 0.76f) / sample_rate);
  v.harmonic = base_level / 190.0f;
  v.harmonic_decay = std::exp(-5.0f / sample_rate);
  v.kind = VoiceKind::Preview;
  return v;
}

// The quietest voice (the first of equals) gives its slot to the last one.
void Synth::start_voice(const Voice& voice) {
  // Makes room by overwriting the quietest voice with the last and shortening the list by one, so
  // the order of voices may change. Only the level counts, and the total order keeps the
  // comparison valid even for a NaN.
  if (voices.size() >= kMaxVoices) {
    auto quietest = std::min_element(voices.begin(), voices.end(), [](const Voice& a, const Voice& b) {
      return total_order_key(a.level) < total_order_key(b.level);
    });
    *quietest = voices.back();
    voices.pop_back();
  }
  voices.push_back(voice);
}

void Synth::release_all() {
  for (Voice& v : voices) v.release();
}

void Synth::release_kind(VoiceKind kind) {
  for (Voice& v : voices) {
    if (v.kind == kind) v.release();
  }
}

// --- 2. Commands --------------------------------------------------------------------

void Synth::handle_command(AudioCommand command) {
  if (auto* play = std::get_if<AudioCommand::Play>(&command.value)) {
    // The cursors only move forward through the sequence, so all of them go back together with the
    // position. Clearing cuts every voice at once, previews included, and a full gain lets the new
    // sequence start without a fade even after a pause.
    transport = std::move(play->transport);
    voices.clear();
    position = 0;
    next_event = 0;
    bar_index = 0;
    next_beat = 0;
    gain = 1.0f;
    return;
  }
  // std::get throws for any other alternative, so a further kind of command needs its own branch
  // before this line.
  const auto& preview = std::get<AudioCommand::Preview>(command.value);
  release_kind(VoiceKind::Preview);
  // Limits the reads from pitches. A count of 0 still releases the previews that are sounding.
  const std::size_t count = std::min<std::uint64_t>(preview.count, AudioCommand::kMaxPreview);
  const float base_level = count == 1 ? 95.0f : 67.0f;
  for (std::size_t i = 0; i < count; ++i) start_voice(preview_voice(preview.pitches[i], base_level));
}

// --- 3. One buffer ------------------------------------------------------------------

BufferOptions Synth::begin_buffer(CommandReceiver& commands) {
  while (auto command = commands.try_recv()) handle_command(std::move(*command));

  BufferOptions o;
  // The options are read once here, so a change during a buffer takes effect with the next one.
  const double tempo = options->tempo.load(std::memory_order_relaxed);
  o.metronome = options->metronome.load(std::memory_order_relaxed) != 0;
  o.repeat = options->repeat.load(std::memory_order_relaxed) != 0;
  o.chords = options->varovi.load(std::memory_order_relaxed) != 0;
  o.staff_notes = options->staff_notes.load(std::memory_order_relaxed) != 0;

  paused = false;
  if (transport) {
    paused = transport->paused.load(std::memory_order_relaxed) != 0;
    // With a sequence length of 0 every position would be past the end. Pause is cleared as well,
    // since a paused gain would fall to 0 and freeze the voices before they could fade out.
    if (transport->playhead.load(std::memory_order_relaxed) == Transport::kStop || transport->sequence.length == 0) {
      transport.reset();
      paused = false;
      release_all();
    }
  }
  if (!o.chords) release_kind(VoiceKind::ChordTone);
  if (!o.staff_notes) release_kind(VoiceKind::StaffNote);
  // The transport counts 480 ticks per beat: tempo 120 at 48 kHz gives 57600 / 2880000 = 0.02
  // ticks per frame.
  o.ticks_per_frame = tempo * 480.0 / (static_cast<double>(sample_rate) * 60.0);
  return o;
}

// The clock, the bar, the beat and the due events of one frame; `tick` is
// where the voices are this frame.
void Synth::advance_transport(const BufferOptions& o, std::uint32_t& tick) {
  const Sequence& seq = transport->sequence;
  if (position >= seq.length) {
    release_all();
    if (!o.repeat) {
      transport->playhead.store(Transport::kStop, std::memory_order_relaxed);
      // seq refers into the transport, so nothing may use it after this reset.
      transport.reset();
      return;
    }
    // Keeps the part of a tick beyond the end, so repeats do not lose time.
    position -= seq.length;
    next_beat = 0;
    next_event = 0;
    bar_index = 0;
  }
  tick = static_cast<std::uint32_t>(position);

  const std::vector<BarMark>& bars = seq.bars;
  const std::uint64_t bar_before = bar_index;
  while (bar_index + 1 < bars.size() && bars[bar_index + 1].start <= tick) ++bar_index;
  // Beats count from the new bar's start, whatever was left of the previous bar.
  if (bar_index != bar_before) next_beat = bars[bar_index].start;

  if (bar_index < bars.size() && tick >= next_beat) {
    const BarMark& mark = bars[bar_index];
    const std::uint32_t beat = next_beat;
    // The beat is used up even with the metronome off, so switching it on later brings no burst of
    // missed clicks. Saturating keeps a sum past the range from wrapping to a tick already passed.
    next_beat = saturating_add(next_beat, mark.beat);
    if (o.metronome) start_voice(click_voice(beat == mark.start));
  }

  const std::vector<NoteEvent>& events = seq.events;
  // Relies on events being sorted by start. Events of a switched-off kind are passed over for
  // good, not started late.
  while (next_event < events.size() && events[next_event].start <= tick) {
    const NoteEvent& e = events[next_event];
    if (e.source ? o.staff_notes : o.chords) start_voice(note_voice(e));
    ++next_event;
  }
  // Moves on only after the events, so those at tick 0 start in the first frame.
  position += o.ticks_per_frame;
}

// Previews sound through a pause; every other voice is under the gain and
// stands still while it is 0. Voices that fell silent leave, in order.
float Synth::mix(std::uint32_t tick) {
  float sum = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < voices.size(); ++i) {
    Voice& v = voices[i];
    if (v.kind == VoiceKind::Preview) {
      sum += v.next_sample(tick, sine, release);
    } else if (gain > 0) {
      sum += v.next_sample(tick, sine, release) * gain;
    }
    // Frozen voices keep their level and so survive a pause. A NaN level fails this test and the
    // voice is removed.
    if (v.level > kSilentLevel) {
      if (kept != i) voices[kept] = v;
      ++kept;
    }
  }
  voices.resize(kept);
  return sum;
}

float Synth::next_frame(const BufferOptions& o) {
  std::uint32_t tick = static_cast<std::uint32_t>(position);
  if (transport && !paused) advance_transport(o, tick);
  const float ramp = 1.0f / (sample_rate * 0.004f);
  // Pausing and resuming fade over 4 ms, 192 frames at 48 kHz, which avoids a click; the position
  // already stands still during the fade-out.
  gain = paused ? std::max(gain - ramp, 0.0f) : std::min(gain + ramp, 1.0f);
  const float sum = mix(tick);
  // Squeezes any finite sum to between -1 and 1 without hard clipping: 1 becomes 0.5 and 3 becomes
  // 0.75.
  return sum / (std::fabs(sum) + 1.0f);
}

// The playhead moves only by compare-and-swap, which gives up on the stop
// value: a stop the user asked for during this buffer is kept.
void Synth::end_buffer() {
  if (!transport) return;
  const auto now = static_cast<std::uint32_t>(position);
  std::uint32_t seen = transport->playhead.load(std::memory_order_relaxed);
  while (seen != Transport::kStop &&
         !transport->playhead.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

// --- 4. Sample types and the render callback ----------------------------------------------

template <>
float to_sample<float>(float y) {
  return y;
}

template <>
double to_sample<double>(float y) {
  return static_cast<double>(y);
}

template <>
std::int32_t to_sample<std::int32_t>(float y) {
  // Worked in double because float cannot hold 2147483647. An input of 1.0 scales to 2147483648
  // and is clamped to one less.
  const double v = std::trunc(static_cast<double>(y) * 2147483648.0);
  if (std::isnan(v)) return 0;
  return static_cast<std::int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

template <>
std::int16_t to_sample<std::int16_t>(float y) {
  const double v = std::trunc(static_cast<double>(y) * 32768.0);
  if (std::isnan(v)) return 0;
  return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

template <>
std::uint16_t to_sample<std::uint16_t>(float y) {
  // Flipping the top bit moves silence to the middle of the range: 0 becomes 32768 and -32768
  // becomes 0.
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(to_sample<std::int16_t>(y)) ^ 0x8000u);
}

template <class T>
void render_callback(Synth& synth, CommandReceiver& commands, std::size_t channels, std::span<T> buffer) {
  const BufferOptions options = synth.begin_buffer(commands);
  // A step of 0 would never leave the loop.
  channels = std::max<std::size_t>(channels, 1);
  for (std::size_t at = 0; at < buffer.size(); at += channels) {
    const T value = to_sample<T>(synth.next_frame(options));
    // All channels of a frame get the same value; the minimum keeps an incomplete last frame
    // inside the buffer.
    std::fill_n(buffer.begin() + static_cast<std::ptrdiff_t>(at), std::min(channels, buffer.size() - at), value);
  }
  synth.end_buffer();
}

// The template's body is only in this file, so each sample type that output.cpp renders needs its
// instantiation here to link.
template void render_callback<float>(Synth&, CommandReceiver&, std::size_t, std::span<float>);
template void render_callback<double>(Synth&, CommandReceiver&, std::size_t, std::span<double>);
template void render_callback<std::int32_t>(Synth&, CommandReceiver&, std::size_t, std::span<std::int32_t>);
template void render_callback<std::int16_t>(Synth&, CommandReceiver&, std::size_t, std::span<std::int16_t>);
template void render_callback<std::uint16_t>(Synth&, CommandReceiver&, std::size_t, std::span<std::uint16_t>);

}  // namespace playback::audio
