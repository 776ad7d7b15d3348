// The Player's operations, each in the order of its steps:
//
//   ensure_engine ... channels, starter, link
//   play ............ stop, build, engine, send
//   play_selection .. pause, resume when nothing changed, else play
//   preview ......... engine, send the first 32 pitches
//   poll ............ status, transport, idle close; then sent shares let go
#include "playback/player.h"

#include <algorithm>

namespace playback {

namespace {

constexpr std::string_view kNoThread = "No se pudo preparar el audio \u00b7 ";
constexpr std::string_view kNotResponding = "La salida de audio no responde";
constexpr std::string_view kDisconnected = "Se desconect\u00f3 el dispositivo de audio.";

constexpr std::chrono::milliseconds kEngineRepaint{32};
constexpr std::chrono::milliseconds kPlayingRepaint{28};

}  // namespace

Player::Player(PlayerSeams seams) : options(std::make_shared<PlaybackOptions>()), seams_(std::move(seams)) {}

// The sent transports are not cleared here: a render callback may still be
// playing one, and each engine keeps the list until its stream is closed.
Player::~Player() {
  link.reset();
  transport.reset();
}

std::expected<AudioLink*, std::string> Player::ensure_engine() {
  if (!link) {
    auto [commands_tx, commands_rx] = ring<AudioCommand, kCommandSlots>();
    auto [status_tx, status_rx] = channel::bounded<std::string>(1);
    auto [alive_tx, alive_rx] = channel::channel<KeepAlive>();
    auto started = seams_.start_engine(
        EngineInputs{std::move(commands_rx), std::move(status_tx), std::move(alive_rx), options, sent_});
    if (!started) return std::unexpected(std::string(kNoThread) + started.error());
    link.emplace(AudioLink{std::move(alive_tx), std::move(commands_tx), std::move(status_rx)});
    last_activity = seams_.clock();
  }
  repaint_after(kEngineRepaint, "audio engine");
  return &*link;
}

void Player::play(const model::Chart& chart, Range requested) {
  stop_playback();
  range = requested;
  Sequence built = Sequence::from_chart(chart, requested);
  if (built.length == 0) return;
  auto fresh = std::make_shared<Transport>(std::move(built));
  auto engine = ensure_engine();
  if (!engine) {
    error = std::move(engine.error());
    return;
  }
  last_activity = seams_.clock();
  if ((*engine)->commands.try_send(AudioCommand{AudioCommand::Play{fresh}}) != SendResult::Sent) {
    error = std::string(kNotResponding);
    return;
  }
  sent_->list.push_back(fresh);
  transport = std::move(fresh);
  error.reset();
}

void Player::play_selection(const model::Chart& chart, Range requested) {
  if (transport && !transport->stopped()) {
    if (!transport->is_paused()) {
      transport->toggle_pause();
      return;
    }
    if (requested == range && Sequence::from_chart(chart, requested) == transport->sequence) {
      transport->toggle_pause();
      return;
    }
  }
  play(chart, requested);
}

void Player::preview_notes(std::span<const std::uint8_t> pitches) {
  if (pitches.empty() || !hear_while_typing) return;
  auto engine = ensure_engine();
  if (!engine) {
    error = std::move(engine.error());
    return;
  }
  last_activity = seams_.clock();
  AudioCommand::Preview preview;
  preview.count = std::min(pitches.size(), AudioCommand::kMaxPreview);
  std::copy_n(pitches.begin(), preview.count, preview.pitches.begin());
  (*engine)->commands.try_send(AudioCommand{preview});  // a lost preview is not worth a message
}

void Player::switch_midi_input(bool on, const ui::Repainter& given) {
  error.reset();
  midi.state.reset();
  if (!on) return;
  auto connected = midi::switch_on(*seams_.midi_host, given);
  if (!connected) {
    error = std::move(connected.error());
    return;
  }
  midi.state = std::move(*connected);
}

void Player::preview_chord(const model::Chord& chord) { preview_notes(sequence::chord_pitches(chord)); }

void Player::poll(const ui::Repainter& given) {
  if (!repaint) repaint = given;
  read_status();
  check_transport_and_idle();
  release_sent_transports();
}

// Whoever stops takes the transport out and stores the stop value, which the
// render callback never overwrites.
void Player::stop_playback() {
  if (auto stopping = std::exchange(transport, nullptr)) stopping->stop();
}

// A text from the engine, or its status channel closing, ends the engine.
void Player::read_status() {
  if (!link) return;
  if (auto text = link->status.try_recv()) {
    error = std::move(*text);
  } else if (link->status.disconnected()) {
    error = std::string(kDisconnected);
  } else {
    return;
  }
  hear_while_typing = false;
  stop_playback();
  link.reset();
}

void Player::check_transport_and_idle() {
  if (transport) {
    if (!transport->stopped()) {
      // A paused playback keeps the engine open and asks for no frames.
      if (transport->is_paused()) return;
      if (link) last_activity = seams_.clock();
      repaint_after(kPlayingRepaint, "playhead");
      return;
    }
    transport.reset();
  }
  if (!link) return;
  const auto idle = seams_.clock() - last_activity;
  if (idle >= kIdleClose) {
    link.reset();
    return;
  }
  repaint_after(kIdleClose - idle, "audio engine idle");
}

void Player::release_sent_transports() {
  std::erase_if(sent_->list, [](const std::shared_ptr<Transport>& t) { return t.use_count() == 1; });
}

void Player::repaint_after(std::chrono::duration<double> delay, std::string_view reason,
                          std::source_location loc) const {
  if (repaint) repaint->request_after(delay.count(), reason, loc);
}

}  // namespace playback
