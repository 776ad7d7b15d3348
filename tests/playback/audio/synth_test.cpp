/*
 * Checks the synthesizer by rendering it offline, with no sound device or thread. Most tests queue
 * commands on a Rig, render some frames, then either measure the samples or read the synth's
 * public voices, gain and position. Where the exact moment matters they render one frame at a
 * time, or copy a voice and step it by hand next to the synth. Two helpers measure pitch, one from
 * zero crossings for steady tones and one from the spectrum for short clicks. The last groups
 * cover conversion to the output sample types, the limit on loudness and the absence of subnormal
 * numbers. Times in ticks assume the default tempo of 100, where 480 ticks last 0.6 s and a second
 * is 800 ticks.
 */
#include "playback/audio/synth.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "playback/audio/rig.h"
#include "playback/charts.h"

namespace {

using namespace playback_test;
using playback::audio::Hold;
using playback::audio::Voice;
using playback::audio::VoiceKind;

constexpr float kRate = 48000;

// Frames of `seconds` at the rig's rate.
std::size_t frames(double seconds, float rate = kRate) { return static_cast<std::size_t>(seconds * rate); }

// The frequency of a steady tone from its upward zero crossings, each placed
// between its two samples.
double crossing_frequency(std::span<const float> y, float rate) {
  // Minus one marks that no crossing has been seen, as real positions are not negative.
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < y.size(); ++i) {
    if (y[i - 1] < 0 && y[i] >= 0) {
      // A straight line between the two samples gives the fraction: from -1 to 3 the crossing lies
      // -1 / (-1 - 3) = 0.25 of a sample after the first.
      const double at = static_cast<double>(i - 1) + y[i - 1] / (y[i - 1] - y[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  // The crossings enclose one period fewer than their number: 11 of them over 4800 samples at 48
  // kHz are 10 / 4800 * 48000 = 100 Hz. The signal must hold at least two.
  return (crossings - 1) / (last - first) * rate;
}

// The peak of the signal's spectrum near `guess`: the magnitude of its
// discrete-time Fourier transform on a 0.05 Hz grid, refined by a parabola
// through the largest value and its neighbours.
double spectral_peak(std::span<const float> y, float rate, double guess) {
  // Sums the transform directly, so f can be any frequency and not only a multiple of rate / size.
  auto magnitude = [&](double f) {
    double re = 0, im = 0;
    const double w = 2 * std::numbers::pi * f / rate;
    for (std::size_t n = 0; n < y.size(); ++n) {
      re += y[n] * std::cos(w * static_cast<double>(n));
      im -= y[n] * std::sin(w * static_cast<double>(n));
    }
    return std::hypot(re, im);
  };
  constexpr double kStep = 0.05;
  std::vector<double> m;
  for (double f = guess - 20; f <= guess + 20; f += kStep) m.push_back(magnitude(f));
  // Leaves out both ends of the grid, so that the neighbours k - 1 and k + 1 used below exist.
  const std::size_t k = std::max_element(m.begin() + 1, m.end() - 1) - m.begin();
  // The top of the parabola, in steps from k. Values 2, 5 and 4 give 0.5 * (2 - 4) / (2 - 10 + 4)
  // = 0.25, a quarter step towards the larger neighbour.
  const double offset = 0.5 * (m[k - 1] - m[k + 1]) / (m[k - 1] - 2 * m[k] + m[k + 1]);
  return guess - 20 + (static_cast<double>(k) + offset) * kStep;
}

// A semitone is 100 cents, so one cent at 440 Hz is about 0.25 Hz. The sign tells sharp from flat.
double cents(double measured, double expected) { return 1200 * std::log2(measured / expected); }

TEST(Synth, PitchesSoundWithinACentOfEqualTemperament) {
  for (std::uint8_t pitch : {21, 48, 69, 108}) {
    Rig rig;
    // 7680 ticks last 9.6 s, so the note is still held during the 1.6 s that are measured.
    rig.play(four_four(4, {staff_note(pitch, 0, 7680)}));
    const std::vector<float> y = rig.render(frames(1.6));
    // After one second the harmonics are down to 0.7 % of the fundamental.
    const double f = crossing_frequency(std::span(y).subspan(frames(1.0)), kRate);
    // Pitch 69 is 440 Hz and twelve steps double it: pitch 21 is four octaves lower, 440 / 16 =
    // 27.5 Hz.
    const double expected = 440 * std::pow(2.0, (pitch - 69) / 12.0);
    EXPECT_LT(std::abs(cents(f, expected)), 1.0) << "pitch " << int(pitch) << ": " << f << " Hz";
  }
}

TEST(Synth, MetronomeClicksAtTheirFrequenciesTheFirstBeatHigherAndLouder) {
  Rig rig;
  rig.options->metronome = 1;
  rig.play(four_four(1));
  // Tempo 100: the second beat comes 0.6 s after the first.
  const std::vector<float> y = rig.render(frames(0.7));
  // Each window covers the 0.1 s after a click begins. The second starts at 0.6 s, so the 0.7 s
  // rendered are just enough.
  const auto high = std::span(y).subspan(0, frames(0.1));
  const auto low = std::span(y).subspan(frames(0.6), frames(0.1));
  EXPECT_LT(std::abs(cents(spectral_peak(high, kRate, 1661.21875), 1661.21875)), 1.0);
  EXPECT_LT(std::abs(cents(spectral_peak(low, kRate, 1108.7306), 1108.7306)), 1.0);
  auto peak = [](std::span<const float> s) {
    float m = 0;
    for (float v : s) m = std::max(m, std::abs(v));
    return m;
  };
  // The starting levels checked in the next test, 0.1836 and 0.1309, have a ratio of about 1.4,
  // and 1.3 leaves a margin below it.
  EXPECT_GT(peak(high), peak(low) * 1.3f);
}

// Runs at two rates because hold and attack are set in seconds but counted in samples: at 48 kHz a
// preview holds 18240 samples and a click 2160.
TEST(Synth, VoicesStartAsTheirKindSays) {
  for (float rate : {44100.0f, 48000.0f}) {
    Rig rig(rate);
    const Synth& s = rig.synth;
    const std::uint64_t preview_hold = static_cast<std::uint64_t>(std::trunc(0.38 * rate));
    const std::uint64_t click_hold = static_cast<std::uint64_t>(std::trunc(0.045 * rate));

    // Two velocities show that the level is proportional: 95 * 0.0013 = 0.1235 and 67 * 0.0013 =
    // 0.0871.
    Voice one = s.preview_voice(69, 95);
    EXPECT_FLOAT_EQ(one.level, 0.1235f);
    EXPECT_EQ(one.hold_samples, preview_hold);
    EXPECT_FLOAT_EQ(s.preview_voice(69, 67).level, 0.0871f);
    EXPECT_EQ(s.click_voice(true).hold_samples, click_hold);
    EXPECT_FLOAT_EQ(s.click_voice(true).level, 0.1836f);
    EXPECT_FLOAT_EQ(s.click_voice(false).level, 0.1309f);
    EXPECT_FLOAT_EQ(s.note_voice(staff_note(60, 0, 10, 100)).level, 0.19f);
    EXPECT_FLOAT_EQ(s.note_voice(chord_tone(60, 0, 10, 100)).level, 0.089f);

    // The attack is full once 4 ms have passed.
    const auto four_ms = static_cast<int>(std::ceil(rate * 0.004));
    Voice note = s.note_voice(staff_note(60, 0, 1000));
    for (int i = 0; i < four_ms - 1; ++i) note.next_sample(0, s.sine, s.release);
    EXPECT_LT(note.attack, 1.0f);
    note.next_sample(0, s.sine, s.release);
    note.next_sample(0, s.sine, s.release);
    EXPECT_EQ(note.attack, 1.0f) << rate;

    // A preview is held for trunc(0.38 x rate) samples, then released.
    for (std::uint64_t i = 0; i < preview_hold; ++i) one.next_sample(0, s.sine, s.release);
    EXPECT_EQ(one.hold_samples, 0u);
    // A twin with one held sample left takes the same step as the voice whose hold has run out, so
    // the release factor is the only difference between them.
    Voice held = one;
    held.hold_samples = 1;
    const float before = one.level;
    one.next_sample(0, s.sine, s.release);
    held.next_sample(0, s.sine, s.release);
    // Compared exactly, so the order of the multiplications matters: floating-point products can
    // change in the last bit when regrouped.
    EXPECT_EQ(one.level, before * s.release * one.decay);
    EXPECT_EQ(held.level, before * held.decay);
  }
}

TEST(Synth, PreviewsReleaseTheLastAndPlayDropsThem) {
  Rig rig;
  rig.preview({60});
  rig.render(256);
  ASSERT_EQ(rig.synth.voices.size(), 1u);
  EXPECT_GT(rig.synth.voices[0].hold_samples, 0u);

  rig.preview({62, 65, 69});
  // A single frame is enough to receive the command. The released voice is still fading, so it
  // stays in the list in front of the three new ones.
  rig.render(1);
  ASSERT_EQ(rig.synth.voices.size(), 4u);
  EXPECT_EQ(rig.synth.voices[0].hold_samples, 0u) << "the last preview is released at once";
  for (int i = 1; i < 4; ++i) {
    // The frame just rendered has used one sample of the hold: 18240 - 1 = 18239.
    EXPECT_EQ(rig.synth.voices[i].hold_samples, static_cast<std::uint64_t>(0.38f * kRate) - 1);
    EXPECT_EQ(rig.synth.voices[i].kind, VoiceKind::Preview);
  }

  rig.play(four_four(1));
  // Begins a buffer without rendering a frame, so the voices are gone because of the command
  // itself and not because they faded.
  rig.synth.begin_buffer(rig.commands());
  EXPECT_TRUE(rig.synth.voices.empty()) << "Play removes previews without a release";
}

TEST(Synth, The65thVoiceReplacesTheQuietest) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  // The cases fix an order that includes NaN, which the plain < operator cannot rank: negative
  // NaN, then the numbers, then positive NaN. Equal levels are settled by the lower index.
  struct Case {
    const char* what;
    std::vector<std::pair<std::size_t, float>> levels;  // the others are 0.5
    std::size_t replaced;
  };
  const std::vector<Case> cases = {
      {"one quietest", {{10, 0.001f}}, 10},
      {"the first of equals", {{7, 0.001f}, {30, 0.001f}}, 7},
      {"negative NaN is below everything", {{5, 0.001f}, {40, -kNaN}}, 40},
      {"positive NaN is above everything", {{0, kNaN}, {50, 0.4f}}, 50},
      {"the last voice itself", {{63, 0.001f}}, 63},
  };
  for (const Case& c : cases) {
    Rig rig;
    Synth& s = rig.synth;
    // Fills the list to its limit with pitches 30 to 93, each used once, so that a voice can be
    // recognized later by its step.
    for (std::size_t i = 0; i < 64; ++i) {
      Voice v = s.note_voice(staff_note(static_cast<std::uint8_t>(30 + i), 0, 100));
      v.level = 0.5f;
      s.start_voice(v);
    }
    for (auto [i, level] : c.levels) s.voices[i].level = level;
    const std::vector<Voice> before = s.voices;
    const Voice newcomer = s.preview_voice(100, 95);
    s.start_voice(newcomer);

    ASSERT_EQ(s.voices.size(), 64u) << c.what;
    EXPECT_EQ(s.voices.capacity(), 64u) << c.what;
    // Each voice has a pitch of its own (NaN levels compare unequal).
    auto steps = [](const std::vector<Voice>& voices) {
      std::vector<float> out;
      for (const Voice& v : voices) out.push_back(v.step);
      return out;
    };
    std::vector<Voice> expected = before;
    // The last voice moves into the gap and the newcomer goes to the end. With voice 10 replaced,
    // voice 63 lands in slot 10 and the newcomer in slot 63. If the last voice is itself the
    // quietest, the copy changes nothing and the newcomer takes its place.
    expected[c.replaced] = before.back();
    expected.pop_back();
    expected.push_back(newcomer);
    EXPECT_EQ(steps(s.voices), steps(expected)) << c.what;
  }
}

TEST(Synth, PauseFadesWithin4msWhilePreviewsSoundAndResumeContinuesFrozenVoices) {
  Rig rig;
  auto t = rig.play(four_four(2, {staff_note(57, 0, 3840), chord_tone(45, 0, 3840)}));
  rig.render(frames(0.1));
  rig.preview({76});
  // One frame lets the synth receive the preview before the pause begins, which puts it last in
  // the list.
  rig.render(1);
  t->toggle_pause();

  const auto four_ms = static_cast<std::size_t>(std::ceil(kRate * 0.004));
  // The fade takes 192 frames at 48 kHz, and one more allows for rounding before the gain must be
  // exactly zero.
  for (std::size_t i = 0; i < four_ms + 1; ++i) rig.render(1);
  ASSERT_EQ(rig.synth.gain, 0.0f);
  ASSERT_EQ(rig.synth.voices.back().kind, VoiceKind::Preview);
  // These copies are the reference: the preview is stepped by hand beside the synth, and the notes
  // must still equal their copies after the pause.
  Voice preview = rig.synth.voices.back();
  const std::vector<Voice> frozen(rig.synth.voices.begin(), rig.synth.voices.end() - 1);
  const double position = rig.synth.position;

  const std::vector<float> paused = rig.render(frames(0.05));
  for (std::size_t i = 0; i < paused.size(); ++i) {
    const float p = preview.next_sample(static_cast<std::uint32_t>(position), rig.synth.sine, rig.synth.release);
    // The output stage maps p to p / (|p| + 1), so 1 becomes 0.5 and no sum of voices reaches 1.
    // Exact equality shows that the paused notes add nothing.
    ASSERT_EQ(paused[i], p / (std::abs(p) + 1)) << "only the preview sounds, frame " << i;
  }
  EXPECT_EQ(rig.synth.position, position);
  EXPECT_TRUE(std::equal(frozen.begin(), frozen.end(), rig.synth.voices.begin())) << "frozen where they stopped";
  // A buffer with no frames in it: the stored tick must be the frozen position without its
  // fraction.
  rig.synth.begin_buffer(rig.commands());
  rig.synth.end_buffer();
  EXPECT_EQ(t->tick(), static_cast<std::uint32_t>(position));

  t->toggle_pause();
  rig.render(1);
  const auto tick = static_cast<std::uint32_t>(position);
  for (std::size_t i = 0; i < frozen.size(); ++i) {
    Voice v = frozen[i];
    v.next_sample(tick, rig.synth.sine, rig.synth.release);
    // After one frame each voice must equal its frozen copy advanced by one sample, so the pause
    // neither skipped nor restarted anything.
    EXPECT_EQ(rig.synth.voices[i], v) << "voice " << i << " goes on from its frozen state";
  }
  EXPECT_GT(rig.synth.position, position);
}

TEST(Synth, TheEndStoresTheStopValueAndRepeatStartsOver) {
  const std::size_t bar = frames(2.4);  // 1920 ticks at tempo 100
  {
    Rig rig;
    auto t = rig.play(four_four(1, {staff_note(60, 0, 1920)}));
    // Stops ten frames short of the end, then goes ten past it. A frame advances the position by
    // 1920 / 115200, a sixtieth of a tick.
    rig.render(bar - 10, 1);
    EXPECT_NE(t->tick(), Transport::kStop);
    rig.render(20, 1);
    EXPECT_EQ(t->tick(), Transport::kStop);
    EXPECT_FALSE(rig.synth.transport);
    for (const Voice& v : rig.synth.voices) EXPECT_EQ(v.hold_samples, 0u) << "released";
  }
  {
    Rig rig;
    rig.options->metronome = 1;
    rig.options->repeat = 1;
    auto t = rig.play(four_four(1, {staff_note(60, 0, 960)}));
    std::vector<std::pair<std::uint32_t, bool>> clicks;  // tick, high
    std::size_t notes = 0;
    // Two whole passes and 100 frames of a third, which is where the ninth click and the third
    // note come from.
    for (std::size_t i = 0; i < bar * 2 + 100; ++i) {
      const double before = rig.synth.position;
      rig.render(1);
      for (const Voice& v : rig.synth.voices) {
        // The attack equals a single step only right after a voice's first sample, so each voice
        // is counted once however long it sounds.
        const bool fresh = v.attack == v.attack_step;
        if (fresh && v.kind == VoiceKind::Click) {
          // The position read before the frame can already be at or past the end, with the wrap
          // happening inside the frame. Taking 1920 off reports that click at tick 0 of the new
          // pass.
          clicks.emplace_back(static_cast<std::uint32_t>(before >= 1920 ? before - 1920 : before),
                              v.step == 1661.21875f / kRate);
        }
        if (fresh && v.kind == VoiceKind::StaffNote) ++notes;
      }
    }
    const std::vector<std::pair<std::uint32_t, bool>> expected = {
        {0, true}, {480, false}, {960, false}, {1440, false}, {0, true}, {480, false}, {960, false}, {1440, false},
        {0, true}};
    EXPECT_EQ(clicks, expected);
    EXPECT_EQ(notes, 3u) << "the note starts again on each pass";
    EXPECT_NE(t->tick(), Transport::kStop);
    // While repeating, the tick starts over with each pass and no stop value is stored.
    EXPECT_LT(t->tick(), 1920u);
  }
}

TEST(Synth, CompoundMeterClicksEvery720TicksTheBarsFirstHigh) {
  Rig rig;
  rig.options->metronome = 1;
  rig.play(Sequence::from_chart(chart_of(2, "6/8"), std::nullopt));
  ASSERT_EQ(rig.transports[0]->sequence.length, 2880u);
  std::vector<std::pair<std::uint32_t, bool>> clicks;
  for (std::size_t i = 0; i < frames(3.7); ++i) {
    // Read before rendering, because a click starts at the position the frame begins with.
    const auto tick = static_cast<std::uint32_t>(rig.synth.position);
    rig.render(1);
    for (const Voice& v : rig.synth.voices) {
      // A voice's step is its frequency divided by the rate, so comparing it with the high click's
      // step tells the two clicks apart.
      if (v.kind == VoiceKind::Click && v.attack == v.attack_step) clicks.emplace_back(tick, v.step == 1661.21875f / kRate);
    }
  }
  const std::vector<std::pair<std::uint32_t, bool>> expected = {{0, true}, {720, false}, {1440, true}, {2160, false}};
  EXPECT_EQ(clicks, expected);
}

TEST(Synth, ChordsOffMidPlayReleasesChordTonesAndStartsNoneWhileStaffNotesGoOn) {
  Rig rig;
  rig.play(four_four(1, {chord_tone(48, 0, 1920), staff_note(72, 0, 1920), chord_tone(52, 960, 1920),
                         staff_note(76, 960, 1920)}));
  // 0.3 s is tick 240, before the second pair of notes at 960.
  rig.render(frames(0.3));
  ASSERT_EQ(rig.count(VoiceKind::ChordTone), 1u);
  rig.options->varovi = 0;
  rig.render(1);
  for (const Voice& v : rig.synth.voices) {
    // A released voice has a counted hold with nothing left. Comparing that with the kind checks
    // both directions: chord tones are released and staff notes are not.
    EXPECT_EQ(v.hold_samples == 0 && v.hold == Hold::Counted, v.kind == VoiceKind::ChordTone);
  }
  // Goes on to 1.5 s, tick 1200, past the start of the second pair.
  rig.render(frames(1.2));
  EXPECT_EQ(rig.count(VoiceKind::StaffNote), 2u) << "the second staff note started";
  EXPECT_EQ(rig.count(VoiceKind::ChordTone), 0u) << "released and gone; the second never started";
}

TEST(Synth, AnEmptySequenceIsDroppedAndNothingPlays) {
  Rig rig;
  Sequence empty;
  // There are no bars, and the one event starts and ends at tick 0, so it must not sound even for
  // a moment.
  empty.events = {staff_note(60, 0, 0)};
  auto t = rig.play(empty);
  const std::vector<float> y = rig.render(512);
  EXPECT_FALSE(rig.synth.transport);
  EXPECT_TRUE(rig.synth.voices.empty());
  EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](float v) { return v == 0; }));
  // A dropped sequence leaves the tick where it was and does not store the stop value.
  EXPECT_EQ(t->tick(), 0u);
}

TEST(Synth, TheStopValueIsNeverOverwritten) {
  Rig rig;
  auto t = rig.play(four_four(1));
  rig.render(1000);
  EXPECT_EQ(t->tick(), static_cast<std::uint32_t>(rig.synth.position));
  // The buffer is taken apart into its three calls so that stop() can fall between them, as it
  // would from another thread. end_buffer, which stores the position, must leave the stop value in
  // place.
  const auto options = rig.synth.begin_buffer(rig.commands());
  t->stop();  // the user stops while the buffer is rendered
  rig.synth.next_frame(options);
  rig.synth.end_buffer();
  EXPECT_EQ(t->tick(), Transport::kStop);
  rig.render(1);
  EXPECT_FALSE(rig.synth.transport) << "let go at the next buffer";
}

TEST(SampleTypes, StoredValues) {
  struct Case {
    float y;
    double f64;
    std::int32_t i32;
    std::int16_t i16;
    std::uint16_t u16;
  };
  // The largest float below one. Times 2^31 it is 2147483520, which fits into 32 bits, while 1.0
  // gives 2^31 and has to be limited to 2147483647.
  constexpr float kNearOne = 0.99999994f;
  const std::vector<Case> cases = {
      {0.0f, 0.0, 0, 0, 32768},
      {0.5f, 0.5, 1 << 30, 16384, 49152},
      {-0.5f, -0.5, -(1 << 30), -16384, 16384},
      {kNearOne, kNearOne, 2147483520, 32767, 65535},
      {-kNearOne, -kNearOne, -2147483520, -32767, 1},
      {1.0f, 1.0, 2147483647, 32767, 65535},
      {-1.0f, -1.0, -2147483647 - 1, -32768, 0},
  };
  // The 16-bit values follow from a factor of 32768 with the fraction cut off towards zero: 0.5
  // gives 16384 and the value just above -1 gives -32767. The unsigned value is the signed one
  // plus 32768, here 1.
  for (const Case& c : cases) {
    EXPECT_EQ(playback::audio::to_sample<float>(c.y), c.y);
    EXPECT_EQ(playback::audio::to_sample<double>(c.y), c.f64) << c.y;
    EXPECT_EQ(playback::audio::to_sample<std::int32_t>(c.y), c.i32) << c.y;
    EXPECT_EQ(playback::audio::to_sample<std::int16_t>(c.y), c.i16) << c.y;
    EXPECT_EQ(playback::audio::to_sample<std::uint16_t>(c.y), c.u16) << c.y;
  }
}

template <class T>
void expect_silence(T silent) {
  Rig rig;
  // Filled with 123 beforehand, so a sample the callback failed to write would be noticed.
  std::vector<T> buffer(7 * 2, T(123));
  rig.render_into(std::span<T>(buffer), 2);
  for (T v : buffer) EXPECT_EQ(v, silent);
}

TEST(SampleTypes, SilenceInEveryType) {
  expect_silence<float>(0.0f);
  expect_silence<double>(0.0);
  expect_silence<std::int32_t>(0);
  expect_silence<std::int16_t>(0);
  expect_silence<std::uint16_t>(32768);
}

TEST(SampleTypes, EveryChannelCarriesTheMonoSignalAndTheLastFrameMayBeShort) {
  Rig mono, three;
  mono.preview({64, 67});
  three.preview({64, 67});
  std::vector<float> expected = mono.render(101, 101);
  // 302 samples for three channels are 100 whole frames and two samples of another. Dividing the
  // index by three finds the mono frame: samples 300 and 301 both belong to frame 100.
  std::vector<float> buffer(3 * 100 + 2, -7.0f);
  three.render_into(std::span<float>(buffer), 3);
  for (std::size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], expected[i / 3]) << "sample " << i;
  EXPECT_EQ(three.synth.voices, mono.synth.voices) << "the short frame is a whole frame of the synth";
}

TEST(SampleTypes, SixtyFourLoudVoicesStayBelowOne) {
  Rig rig;
  std::vector<playback::NoteEvent> events;
  // The notes are identical and start together, so their waves add up in step, the loudest case
  // for 64 voices.
  for (int i = 0; i < 64; ++i) events.push_back(staff_note(40, 0, 1920, 127));
  rig.play(four_four(1, events));
  const std::vector<float> y = rig.render(frames(0.2));
  ASSERT_EQ(rig.synth.voices.size(), 64u);
  float peak = 0;
  for (float v : y) peak = std::max(peak, std::abs(v));
  EXPECT_LT(peak, 1.0f);
  // Shows that the limit was really put to use: an output of 0.9 needs a sum of at least 9, since
  // 9 / (9 + 1) = 0.9.
  EXPECT_GT(peak, 0.9f);
  std::vector<std::int32_t> i32(256);
  rig.render_into(std::span<std::int32_t>(i32));
  // Widened to 64 bits first, because the absolute value of the lowest 32-bit number does not fit
  // into 32 bits.
  for (std::int32_t v : i32) EXPECT_LT(std::abs(static_cast<std::int64_t>(v)), 2147483647);
}

TEST(Synth, NoSubnormalOverTheLongestLivedVoices) {
  Rig rig;
  rig.options->metronome = 1;
  // 30720 ticks last 38.4 s, longer than the 30 s limit below, so the voices have to end by their
  // own decay and not because the sequence is over.
  auto t = rig.play(four_four(16, {staff_note(21, 0, 30720, 127), chord_tone(21, 0, 30720, 127)}));
  rig.preview({21});
  std::vector<float> buffer(256);
  std::size_t buffers = 0;
  bool paused_once = false;
  // Subnormal numbers are the tiny values next to zero. Many processors handle them far more
  // slowly, which a real-time callback cannot afford.
  auto subnormal = [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; };
  // The list is empty until the first buffer receives the commands, hence the extra condition for
  // the first pass.
  while (buffers == 0 || !rig.synth.voices.empty()) {
    rig.render_into(std::span<float>(buffer));
    ++buffers;
    if (buffers == 100 && !paused_once) {
      t->toggle_pause();
      paused_once = true;
    }
    if (buffers == 200) t->toggle_pause();
    // Clicks would keep adding voices until the sequence ends, and the loop waits for an empty
    // list.
    if (buffers == 400) rig.options->metronome = 0;
    for (float v : buffer) ASSERT_FALSE(subnormal(v)) << "output, buffer " << buffers;
    ASSERT_FALSE(subnormal(rig.synth.gain));
    for (const Voice& v : rig.synth.voices) {
      // Checks every number a voice carries from one sample to the next, since a value can become
      // subnormal there without showing in the output.
      for (float f : {v.phase, v.step, v.level, v.attack, v.attack_step, v.decay, v.harmonic, v.harmonic_decay}) {
        ASSERT_FALSE(subnormal(f)) << "voice of kind " << int(v.kind) << ", buffer " << buffers;
      }
    }
    ASSERT_LT(buffers, 48000u * 30 / 256) << "the voices fade within 30 s";
  }
  // 10 s are 1875 buffers. A shorter run would mean that the slow decay this test depends on never
  // took place.
  EXPECT_GT(buffers, 48000u * 10 / 256) << "the lowest note lives longest: over 10 s";
}

}  // namespace
