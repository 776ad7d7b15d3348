// What the MIDI input uses of the MIDI system: named clients, the list of
// sources with their display names, named input ports whose handler receives
// each message on the MIDI system's thread, and connections of one source to
// a port. The system's host is RtMidi on the ALSA sequencer (rtmidi_host.h);
// tests give the input a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace playback::midi {

// Called on the MIDI system's thread once for each incoming message, with its
// timestamp and its bytes, status byte first.
using MidiHandler = std::function<void(double timestamp, std::span<const std::uint8_t> message)>;

struct MidiSource {
  std::size_t port = 0;              // the system's number for it
  std::string client;                // the system client that offers it
  std::optional<std::string> name;   // its display name; none when it cannot be read
};

// An input port on a client, holding its handler. Dropping it releases the
// port; no message reaches the handler afterwards.
class MidiPort {
 public:
  virtual ~MidiPort() = default;
  // Connects the source to this port; false when the system refuses.
  virtual bool connect(const MidiSource& source) = 0;
};

// A named client of the MIDI system. Its ports go before it.
class MidiClient {
 public:
  virtual ~MidiClient() = default;
  // Every source present now, in the system's order.
  virtual std::vector<MidiSource> sources() = 0;
  // An input port of this name whose handler receives what its source sends.
  virtual std::expected<std::unique_ptr<MidiPort>, std::string> open_port(std::string_view name,
                                                                         MidiHandler handler) = 0;
};

class MidiHost {
 public:
  virtual ~MidiHost() = default;
  // A new client of this name, or the system's reason for refusing it.
  virtual std::expected<std::unique_ptr<MidiClient>, std::string> create_client(std::string_view name) = 0;
};

}  // namespace playback::midi
