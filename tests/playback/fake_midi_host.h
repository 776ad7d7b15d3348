// A MIDI system in memory: sources that a test adds and plays on, clients
// and ports counted while they live, and refusals where a test asks for them.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "playback/midi/midi_host.h"

namespace playback_test {

using playback::midi::MidiClient;
using playback::midi::MidiHandler;
using playback::midi::MidiHost;
using playback::midi::MidiPort;
using playback::midi::MidiSource;

struct FakeSource {
  std::string client = "Keys";
  std::optional<std::string> name = "Keys";  // none: unreadable
  bool refuse_connect = false;               // connecting it is refused
};

struct FakeMidi {
  std::vector<FakeSource> sources;
  int clients_allowed = 1000;            // creations granted before the system refuses
  std::set<int> refused_port_openings;  // which port openings (counted from 0) fail

  int clients_created = 0;
  int port_openings = 0;
  int live_clients = 0;
  int live_ports = 0;
  std::vector<std::string> client_names, port_names;
  // The handler of each connection, with its source.
  std::vector<std::pair<std::size_t, MidiHandler*>> connected;

  // The keyboard at `source` sends one message; false when no port hears it.
  bool play(std::size_t source, std::vector<std::uint8_t> bytes, double timestamp = 0) {
    bool heard = false;
    for (auto& [s, handler] : connected) {
      if (s != source) continue;
      (*handler)(timestamp, bytes);
      heard = true;
    }
    return heard;
  }
  bool note_on(std::size_t source, std::uint8_t pitch, std::uint8_t velocity = 100) {
    return play(source, {0x90, pitch, velocity});
  }
};

class FakePort final : public MidiPort {
 public:
  FakePort(FakeMidi& midi, MidiHandler handler) : midi_(midi), handler_(std::move(handler)) { ++midi_.live_ports; }
  ~FakePort() override {
    std::erase_if(midi_.connected, [&](const auto& c) { return c.second == &handler_; });
    --midi_.live_ports;
  }
  bool connect(const MidiSource& source) override {
    if (source.port >= midi_.sources.size() || midi_.sources[source.port].refuse_connect) return false;
    midi_.connected.emplace_back(source.port, &handler_);
    return true;
  }

 private:
  FakeMidi& midi_;
  MidiHandler handler_;
};

class FakeClient final : public MidiClient {
 public:
  explicit FakeClient(FakeMidi& midi) : midi_(midi) { ++midi_.live_clients; }
  ~FakeClient() override { --midi_.live_clients; }
  std::vector<MidiSource> sources() override {
    std::vector<MidiSource> out;
    for (std::size_t i = 0; i < midi_.sources.size(); ++i) {
      out.push_back({i, midi_.sources[i].client, midi_.sources[i].name});
    }
    return out;
  }
  std::expected<std::unique_ptr<MidiPort>, std::string> open_port(std::string_view name, MidiHandler handler) override {
    midi_.port_names.emplace_back(name);
    if (midi_.refused_port_openings.contains(midi_.port_openings++)) return std::unexpected("port refused");
    return std::make_unique<FakePort>(midi_, std::move(handler));
  }

 private:
  FakeMidi& midi_;
};

class FakeHost final : public MidiHost {
 public:
  explicit FakeHost(FakeMidi& midi) : midi_(midi) {}
  std::expected<std::unique_ptr<MidiClient>, std::string> create_client(std::string_view name) override {
    midi_.client_names.emplace_back(name);
    if (midi_.clients_created >= midi_.clients_allowed) return std::unexpected("no client");
    ++midi_.clients_created;
    return std::make_unique<FakeClient>(midi_);
  }

 private:
  FakeMidi& midi_;
};

}  // namespace playback_test
