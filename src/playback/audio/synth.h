// The synthesizer: a 64-voice sine-table synth that renders the notes of a
// playing Transport, metronome clicks and short pitch previews, inside the
// output stream's data callback. It lives on the audio library's real-time
// thread and is touched by nothing else once built.
//
//   Synth::make ........ on "varnok-audio", while the stream is opened
//   render_callback .... once per buffer: commands, options, transport, then
//                        frame by frame: clock, bar, beat, events, gain, mix
//   Voice::next_sample . one voice, one sample
//
// The output is mono: each frame's value is written to every channel. In the
// steady state nothing here blocks, locks, allocates or frees: the voice list
// has room for 64 voices from the start and stealing keeps it there, and the
// transports it lets go of are still held by the Player (or by the engine
// until its stream is gone), so dropping a share never frees one.
//
// Single precision throughout, except the position in ticks and the ticks per
// frame, which are double.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "playback/transport.h"

namespace playback::audio {

inline constexpr std::size_t kSineSize = 4096;
using SineTable = std::array<float, kSineSize>;

// UntilEnd: held while the playback tick is below `end_tick`; Counted: held
// while `hold_samples` is above 0.
enum class Hold : std::uint8_t { UntilEnd, Counted };

enum class VoiceKind : std::uint8_t { StaffNote = 0, ChordTone = 1, Click = 2, Preview = 3 };

struct Voice {
  Hold hold = Hold::Counted;
  std::uint64_t hold_samples = 0;
  std::uint32_t end_tick = 0;
  float phase = 0;   // 0 <= phase < 1, in the sine period
  float step = 0;    // frequency / sample rate
  float level = 0;
  float attack = 0;  // envelope 0..1
  float attack_step = 0;
  float decay = 1;   // per-sample level multiplier
  float harmonic = 0;  // amount of the 2nd and 3rd harmonics
  float harmonic_decay = 1;
  VoiceKind kind = VoiceKind::StaffNote;

  // Advances one sample at the playback tick and returns its value.
  float next_sample(std::uint32_t tick, const SineTable& sine, float release);
  void release() {
    hold = Hold::Counted;
    hold_samples = 0;
  }

  friend bool operator==(const Voice&, const Voice&) = default;
};

// 440 x 2^((p - 69) / 12), in single precision.
float pitch_frequency(std::uint8_t pitch);

// What one buffer reads of the options, once.
struct BufferOptions {
  double ticks_per_frame = 0;
  bool metronome = false;
  bool repeat = false;
  bool chords = true;
  bool staff_notes = true;
};

struct Synth {
  static constexpr std::size_t kMaxVoices = 64;
  static constexpr float kSilentLevel = 0.00003f;  // at or below it a voice is gone

  std::vector<Voice> voices;  // in start order; never more than 64
  SineTable sine{};
  std::shared_ptr<PlaybackOptions> options;
  std::shared_ptr<Transport> transport;  // absent while nothing plays
  double position = 0;                   // in ticks
  std::uint64_t next_event = 0;
  std::uint64_t bar_index = 0;
  float sample_rate = 0;
  std::uint32_t next_beat = 0;
  float release = 0;  // per-sample multiplier of a released voice
  float gain = 1;     // ramped for pause and resume; previews are not under it
  bool paused = false;

  // The sine table and an empty voice list with room for 64.
  static Synth make(std::shared_ptr<PlaybackOptions> options, float sample_rate);

  void handle_command(AudioCommand command);
  // Appends a voice; with 64 sounding, the quietest makes room first.
  void start_voice(const Voice& voice);

  // The buffer's steps around its frames: begin_buffer applies the waiting
  // commands and reads the options and the transport; next_frame advances one
  // frame and returns its value, soft-clipped to |y| < 1; end_buffer publishes
  // the playhead.
  BufferOptions begin_buffer(CommandReceiver& commands);
  float next_frame(const BufferOptions& options);
  void end_buffer();

  // The voices a playing transport, a click or a preview starts.
  Voice note_voice(const NoteEvent& event) const;
  Voice click_voice(bool first_beat) const;
  Voice preview_voice(std::uint8_t pitch, float base_level) const;

 private:
  void release_all();
  void release_kind(VoiceKind kind);
  void advance_transport(const BufferOptions& options, std::uint32_t& tick);
  float mix(std::uint32_t tick);
};

// The stored value of y in each of the five sample types.
template <class T>
T to_sample(float y);
template <>
float to_sample<float>(float y);  // y
template <>
double to_sample<double>(float y);  // y, widened
template <>
std::int32_t to_sample<std::int32_t>(float y);  // y x 2^31 toward zero, saturated
template <>
std::int16_t to_sample<std::int16_t>(float y);  // y x 2^15 toward zero, clamped
template <>
std::uint16_t to_sample<std::uint16_t>(float y);  // the i16 value + 32768

// Fills one interleaved buffer of `channels` samples per frame (at least 1;
// the last frame may be short). One routine for the five sample types: float,
// double, std::int32_t, std::int16_t, std::uint16_t.
template <class T>
void render_callback(Synth& synth, CommandReceiver& commands, std::size_t channels, std::span<T> buffer);

}  // namespace playback::audio
