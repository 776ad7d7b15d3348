// The MIDI input: the callback on the MIDI system's thread, and switching
// on, step by step.
#include "playback/midi/midi_input.h"

namespace playback {

namespace midi {

namespace {

bool is_note_on(std::span<const std::uint8_t> m) {
  return m.size() == 3 && (m[0] >> 4) == 0x9 && m[1] < 128 && m[2] >= 1 && m[2] <= 127;
}

bool is_loopback(const MidiSource& source) { return source.client == kLoopbackClient; }

// Step 4 for one source: its own client and a port connected to it. None
// when the port or the connection was refused (the source is skipped); the
// error when the client was.
std::expected<std::optional<MidiInput::Connection>, std::string> connect_source(
    MidiHost& host, const MidiSource& source, const PitchSender& sender, const ui::Repainter& repaint) {
  auto client = host.create_client(kClientName);
  if (!client) return std::unexpected(std::string(kUnavailable));
  MidiHandler handler = [callback = InputCallback{sender, repaint}](double timestamp,
                                                                   std::span<const std::uint8_t> message) mutable {
    on_midi_input(callback, timestamp, message);
  };
  auto port = (*client)->open_port(kPortName, std::move(handler));
  if (!port) return std::nullopt;
  if (!(*port)->connect(source)) return std::nullopt;  // dropping the port releases it
  return MidiInput::Connection{std::move(*client), std::move(*port)};
}

}  // namespace

void on_midi_input(InputCallback& callback, double, std::span<const std::uint8_t> message) {
  if (!is_note_on(message)) return;
  if (!callback.sender.try_send({message[1]})) return;
  callback.repaint.request("MIDI note");
}

void input_callback(InputCallback callback, double timestamp, std::span<const std::uint8_t> message) {
  on_midi_input(callback, timestamp, message);
}

std::expected<MidiInput::On, std::string> switch_on(MidiHost& host, const ui::Repainter& repaint) {
  auto [sender, receiver] = pitch_channel();
  auto lister = host.create_client(kClientName);
  if (!lister) return std::unexpected(std::string(kUnavailable));
  const std::vector<MidiSource> sources = (*lister)->sources();
  lister->reset();  // it served only to list the sources

  MidiInput::On on{std::move(receiver), {}, {}};
  for (const MidiSource& source : sources) {
    if (is_loopback(source)) continue;
    auto connected = connect_source(host, source, sender, repaint);
    if (!connected) return std::unexpected(std::move(connected.error()));  // `on` closes what was made
    if (!*connected) continue;
    if (!on.connections.empty()) on.names += ", ";
    on.names += source.name.value_or("");
    on.connections.push_back(std::move(**connected));
  }
  if (on.connections.empty()) return std::unexpected(std::string(kNoKeyboard));
  return on;
}

}  // namespace midi

const std::string& MidiInput::names() const {
  static const std::string kNone;
  return state ? state->names : kNone;
}

std::optional<MidiInputEvent> MidiInput::try_recv() {
  if (!state) return std::nullopt;
  return state->receiver.try_recv();
}

}  // namespace playback
