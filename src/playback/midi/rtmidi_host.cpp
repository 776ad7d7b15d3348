/*
 * Wraps RtMidi input behind the host, client and port interfaces. A host creates a client, the
 * client lists sources and makes a port, and the port's connect opens one source on the client's
 * RtMidiIn. Messages then pass through deliver to the handler stored in the client. Errors after
 * construction land in failure_, which open and open_port clear first and check afterwards. A port
 * keeps a plain pointer to its client, so a connected port must be destroyed before the client.
 */
#include "playback/midi/rtmidi_host.h"

#include <RtMidi.h>

#include <algorithm>
#include <cctype>

#include "playback/midi/midi_input.h"

namespace playback::midi {

namespace {

RtMidi::Api api_of(RtMidiApi api) { return api == RtMidiApi::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA; }

// One RtMidiIn. Its handler outlives it: the RtMidiIn goes first, and with
// it the thread that calls the handler.
class RtMidiClient final : public MidiClient {
 public:
  explicit RtMidiClient(std::unique_ptr<RtMidiIn> in) : in_(std::move(in)) {
    // Failures then come here instead of being thrown (and printed).
    in_->setErrorCallback(&RtMidiClient::record_error, this);
  }
  ~RtMidiClient() override { in_.reset(); }

  std::vector<MidiSource> sources() override {
    std::vector<MidiSource> out;
    const unsigned count = in_->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
      const std::string name = in_->getPortName(i);  // empty when it cannot be read
      // The index is what connect later hands back to openPort. A source whose name cannot be read
      // is still listed, with no display name.
      MidiSource source{i, client_name(name), std::nullopt};
      if (!name.empty()) source.name = display_name(name);
      out.push_back(std::move(source));
    }
    return out;
  }

  std::expected<std::unique_ptr<MidiPort>, std::string> open_port(std::string_view name, MidiHandler handler) override;

  // The port's part: connect one source under the port's name, and let go.
  bool open(unsigned source, const std::string& port_name) {
    failure_.clear();
    in_->openPort(source, port_name);
    // openPort does not throw here, so success needs both an open port and no recorded error.
    if (in_->isPortOpen() && failure_.empty()) return true;
    close();
    return false;
  }
  void close() {
    in_->closePort();
    in_->cancelCallback();
  }

 private:
  static void deliver(double timestamp, std::vector<unsigned char>* message, void* user) {
    if (!message) return;
    (*static_cast<MidiHandler*>(user))(timestamp, std::span<const std::uint8_t>(message->data(), message->size()));
  }
  static void record_error(RtMidiError::Type type, const std::string& text, void* user) {
    // Warnings must not reach failure_, since any text there makes open or open_port fail.
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    static_cast<RtMidiClient*>(user)->failure_ = text;
  }

  MidiHandler handler_;
  std::string failure_;
  std::unique_ptr<RtMidiIn> in_;
};

class RtMidiPort final : public MidiPort {
 public:
  RtMidiPort(RtMidiClient& client, std::string name) : client_(&client), name_(std::move(name)) {}
  ~RtMidiPort() override {
    // A failed open has already closed itself, so only a connected port has something to let go.
    if (open_) client_->close();
  }

  bool connect(const MidiSource& source) override {
    if (open_) return false;  // one source per port
    open_ = client_->open(static_cast<unsigned>(source.port), name_);
    return open_;
  }

 private:
  RtMidiClient* client_;
  std::string name_;
  bool open_ = false;
};

std::expected<std::unique_ptr<MidiPort>, std::string> RtMidiClient::open_port(std::string_view name,
                                                                              MidiHandler handler) {
  failure_.clear();
  handler_ = std::move(handler);
  // RtMidi keeps this address, so the handler is stored in the member first and stays there while
  // callbacks can run.
  in_->setCallback(&RtMidiClient::deliver, &handler_);
  if (!failure_.empty()) return std::unexpected(failure_);
  return std::make_unique<RtMidiPort>(*this, std::string(name));
}

class RtMidiHost final : public MidiHost {
 public:
  explicit RtMidiHost(RtMidiApi api) : api_(api) {}

  std::expected<std::unique_ptr<MidiClient>, std::string> create_client(std::string_view name) override {
    // The error callback is not installed until the RtMidiIn exists, so a failed construction
    // still throws.
    try {
      return std::make_unique<RtMidiClient>(std::make_unique<RtMidiIn>(api_of(api_), std::string(name)));
    } catch (const RtMidiError& e) {
      return std::unexpected(e.getMessage());
    }
  }

 private:
  RtMidiApi api_;
};

}  // namespace

std::shared_ptr<MidiHost> rtmidi_host(RtMidiApi api) { return std::make_shared<RtMidiHost>(api); }

std::shared_ptr<MidiHost> system_host() { return rtmidi_host(RtMidiApi::Alsa); }

// Scans backwards: for "Synth 20:0" port_start is 9 and client_start is 6, and the cut before the
// space leaves "Synth". A name that does not fit the pattern comes back whole.
std::string display_name(std::string_view port_name) {
  // " <digits>:<digits>" at the end.
  std::size_t end = port_name.size();
  auto digits_before = [&](std::size_t at) {
    std::size_t i = at;
    while (i > 0 && std::isdigit(static_cast<unsigned char>(port_name[i - 1]))) --i;
    return i;
  };
  const std::size_t port_start = digits_before(end);
  if (port_start == end || port_start == 0 || port_name[port_start - 1] != ':') return std::string(port_name);
  const std::size_t client_start = digits_before(port_start - 1);
  // A bare "20:0" gives client_start 0 and is kept, so the result is not emptied.
  if (client_start == port_start - 1 || client_start == 0 || port_name[client_start - 1] != ' ') {
    return std::string(port_name);
  }
  return std::string(port_name.substr(0, client_start - 1));
}

std::string client_name(std::string_view port_name) {
  // Without a colon, find gives npos and min turns it into the full length.
  return std::string(port_name.substr(0, std::min(port_name.find(':'), port_name.size())));
}

}  // namespace playback::midi
