// Any bytes as a session with the synthesizer: a sample rate, a sequence of
// the shape the sequence builder guarantees (contiguous bars with beats,
// events in order inside the length) but any pitches, lengths and beats,
// then buffers of any size and type, with commands, option changes, pauses
// and stops between them. Rendering never crashes, stays within 64 voices,
// and every stored value is finite with |y| < 1.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "playback/audio/synth.h"

namespace {

using playback::AudioCommand;
using playback::Transport;
using playback::audio::Synth;

// Plays one synthesizer session on a single thread: the input picks a rate and a first sequence,
// then up to 64 steps mix commands, direct changes and rendering. Play and Preview travel through
// the ring that render_callback is given, while pause, stop and the options act at once on shared
// objects. A pause can therefore reach a transport before the synthesizer has taken its Play
// command.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t word() { return static_cast<std::uint32_t>(byte()) << 8 | byte(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// Five bars of at most 3999 ticks keep the total far from overflow. Bars may be empty, but a beat
// is at least 1.
playback::Sequence sequence_from(Bytes& in) {
  playback::Sequence s;
  std::uint32_t at = 0;
  for (std::size_t bars = in.byte() % 6; bars > 0; --bars) {
    const std::uint32_t length = in.word() % 4000;
    const std::uint32_t beat = 1 + in.word() % 2000;
    s.bars.push_back({in.byte(), at, length, beat});
    at += length;
  }
  s.length = at;
  std::uint32_t start = 0;
  // A sequence of zero length gets no events, as none could lie inside it.
  for (std::size_t events = in.byte() % 80; events > 0 && at > 0; --events) {
    // Starting from the previous start keeps events in order; once clamped to the length, the rest
    // are empty events at the end.
    start = std::min(at, start + in.word() % 400);
    const std::uint32_t end = std::min(at, start + in.word());
    const std::uint8_t shape = in.byte();
    // An odd shape byte fills the optional with its upper seven bits, so 7 gives 3. The last byte
    // is folded into 1..127: 0 gives 1 and 127 gives 1 again.
    s.events.push_back({shape & 1 ? std::optional<std::uint64_t>(shape >> 1) : std::nullopt, start, end, in.byte(),
                        static_cast<std::uint8_t>(1 + in.byte() % 127)});
  }
  return s;
}

template <class T>
void render(Synth& synth, playback::CommandReceiver& commands, std::size_t channels, std::size_t samples) {
  std::vector<T> buffer(samples);
  playback::audio::render_callback<T>(synth, commands, channels, std::span<T>(buffer));
  check(synth.voices.size() <= Synth::kMaxVoices, "more than 64 voices");
  for (T v : buffer) {
    // Only floating-point buffers can hold a value that is not finite, so integer ones are checked
    // for the voice count alone.
    if constexpr (std::is_floating_point_v<T>) check(std::isfinite(v) && std::abs(v) < 1, "a sample out of range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr float kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 1000};
  Bytes in(data, size);
  auto options = std::make_shared<playback::PlaybackOptions>();
  Synth synth = Synth::make(options, kRates[in.byte() % 8]);
  auto [tx, rx] = playback::ring<AudioCommand, playback::kCommandSlots>();
  // Never empty once the first Play is queued, so the pause and stop steps can use back(). It also
  // keeps earlier transports alive to the end of the run.
  std::vector<std::shared_ptr<Transport>> transports;
  transports.push_back(std::make_shared<Transport>(sequence_from(in)));
  tx.try_send(AudioCommand{AudioCommand::Play{transports.back()}});

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const std::uint8_t op = in.byte();
    switch (op % 8) {
      case 0: {
        AudioCommand::Preview p;
        p.count = in.byte() % 40;  // more than 32 are cut to 32
        // Fills the whole array whatever the count, so the bytes taken do not depend on it.
        for (auto& pitch : p.pitches) pitch = in.byte();
        tx.try_send(AudioCommand{p});
        break;
      }
      case 1:
        transports.push_back(std::make_shared<Transport>(sequence_from(in)));
        tx.try_send(AudioCommand{AudioCommand::Play{transports.back()}});
        break;
      case 2: transports.back()->toggle_pause(); break;
      case 3: transports.back()->stop(); break;
      case 4: options->tempo = static_cast<std::uint16_t>(in.word()); break;
      case 5: {
        const std::uint8_t flags = in.byte();
        options->metronome = flags & 1;
        options->repeat = (flags >> 1) & 1;
        options->varovi = (flags >> 2) & 1;
        options->staff_notes = (flags >> 3) & 1;
        break;
      }
      // Taken when op % 8 is 6 or 7. As 8 and 5 share no factor, op % 5 still reaches each sample
      // type: 15 renders float, 6 double, 7 int32, 23 int16 and 14 uint16.
      default: {
        const std::size_t channels = in.byte() % 9;  // 0 is taken as 1
        // Not rounded to whole frames, so a buffer may be empty or end partway through one.
        const std::size_t samples = in.word() % 8192;
        switch (op % 5) {
          case 0: render<float>(synth, rx, channels, samples); break;
          case 1: render<double>(synth, rx, channels, samples); break;
          case 2: render<std::int32_t>(synth, rx, channels, samples); break;
          case 3: render<std::int16_t>(synth, rx, channels, samples); break;
          default: render<std::uint16_t>(synth, rx, channels, samples); break;
        }
      }
    }
  }
  return 0;
}
