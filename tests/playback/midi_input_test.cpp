// The MIDI input on a MIDI system in memory: switching on and off with the
// Player's error texts, the input callback's filter, and the channel's bound.
#include "playback/midi/midi_input.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "playback/fake_midi_host.h"
#include "playback/player.h"

namespace {

using playback::MidiInputEvent;
using playback::Player;
using playback_test::FakeHost;
using playback_test::FakeMidi;
using playback_test::FakeSource;
namespace midi = playback::midi;

const std::string kUnavailable(midi::kUnavailable);
const std::string kNoKeyboard(midi::kNoKeyboard);

// The fake system is declared before the player and so is destroyed after it: the player's
// destructor can still close its connections on a live system. Reordering the members would break
// that.
struct Rig {
  FakeMidi system;
  std::shared_ptr<ui::RepaintHub> hub = std::make_shared<ui::RepaintHub>([] { return 0.0; });
  Player player{{.midi_host = std::make_shared<FakeHost>(system)}};

  void switch_midi(bool on) { player.switch_midi_input(on, ui::Repainter(hub)); }
  // Empties the channel, so a second call returns only the pitches that arrived since the first.
  std::vector<int> taken() {
    std::vector<int> out;
    while (auto e = player.midi.try_recv()) out.push_back(e->pitch);
    return out;
  }
};

// One way of switching on and what must be left afterwards. An empty names text does not mean the
// input is off: a source whose name cannot be read is connected, with one port, and shows no name.
struct SwitchOnCase {
  const char* what;
  std::function<void(FakeMidi&)> setup;
  std::optional<std::string> error;  // none: the input is on
  std::string names;
  int ports_after;
};

// A refused client ends the whole switch-on with kUnavailable, while a refused port or connect
// only skips that source and goes on to the next. kNoKeyboard is the result when no source is left
// to listen to, the kernel's loopback not counting as one.
TEST(MidiInput, SwitchOnTable) {
  const FakeSource a{"Keystation", "Keystation:Keystation MIDI 1"};
  const FakeSource b{"Nord", "Nord:Nord Stage"};
  const std::vector<SwitchOnCase> cases = {
      {"no client", [](FakeMidi& m) { m.clients_allowed = 0; }, kUnavailable, "", 0},
      {"the second connection's client refused",
       [&](FakeMidi& m) {
         // Source a is already connected when b's client is refused, so the 0 ports expected
         // afterwards show that a's connection is closed again.
         m.sources = {a, b};
         m.clients_allowed = 2;  // the listing client and the first connection's
       },
       kUnavailable, "", 0},
      {"a port refused",
       [&](FakeMidi& m) {
         m.sources = {a, b};
         m.refused_port_openings = {0};
       },
       std::nullopt, "Nord:Nord Stage", 1},
      {"a connect refused",
       [&](FakeMidi& m) {
         m.sources = {a, b};
         // The port opened for a must be closed once its connect fails: one port stays, b's.
         m.sources[0].refuse_connect = true;
       },
       std::nullopt, "Nord:Nord Stage", 1},
      {"every source refused",
       [&](FakeMidi& m) {
         m.sources = {a, b};
         m.sources[0].refuse_connect = true;
         // Openings count from 0 over the whole switch-on. Opening 0 is a's, whose connect is then
         // refused, and opening 1 is b's, so both keyboards fail, each in its own way.
         m.refused_port_openings = {1};
       },
       kNoKeyboard, "", 0},
      {"no source", [](FakeMidi&) {}, kNoKeyboard, "", 0},
      {"only the kernel's loopback",
       [](FakeMidi& m) { m.sources = {{"Midi Through", "Midi Through:Midi Through Port-0"}}; }, kNoKeyboard, "", 0},
      {"an unreadable name", [](FakeMidi& m) { m.sources = {{"Keys", std::nullopt}}; }, std::nullopt, "", 1},
      {"two keyboards and the loopback",
       [&](FakeMidi& m) { m.sources = {a, {"Midi Through", "Midi Through:Midi Through Port-0"}, b}; },
       std::nullopt, "Keystation:Keystation MIDI 1, Nord:Nord Stage", 2},
  };
  for (const SwitchOnCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new Rig for each case keeps refusals and live counts from carrying over.
    Rig rig;
    c.setup(rig.system);
    rig.player.error = "La salida de audio no responde";  // cleared first
    rig.switch_midi(true);
    EXPECT_EQ(rig.player.error, c.error);
    EXPECT_EQ(rig.player.midi.on(), !c.error);
    EXPECT_EQ(rig.player.midi.names(), c.names);
    EXPECT_EQ(rig.system.live_ports, c.ports_after);
    // Each connection keeps a client of its own, so the number of ports also serves as the number
    // of clients. The client used for listing the sources must be gone by now.
    EXPECT_EQ(rig.system.live_clients, c.ports_after) << "only the connections' clients stay";
    for (const auto& name : rig.system.client_names) EXPECT_EQ(name, "Varnok");
    for (const auto& name : rig.system.port_names) EXPECT_EQ(name, "Varnok \u00b7 Notas");
  }
}

// Both keyboards feed one channel, so their pitches come out in the order played, whichever source
// they came from. The sources are listed at switch-on and not looked at again until the next one.
TEST(MidiInput, PlayedNotesArriveFromEveryKeyboardUntilSwitchedOff) {
  Rig rig;
  rig.system.sources = {{"A", "A"}, {"B", "B"}};
  rig.switch_midi(true);
  ASSERT_TRUE(rig.player.midi.on());
  EXPECT_TRUE(rig.system.note_on(0, 60));
  EXPECT_TRUE(rig.system.note_on(1, 64));
  EXPECT_TRUE(rig.system.note_on(0, 67));
  EXPECT_EQ(rig.taken(), (std::vector<int>{60, 64, 67}));

  // A keyboard plugged in now is not listened to until the input is switched again.
  rig.system.sources.push_back({"C", "C"});
  // Source 2 was added after the listing and has no connection, so nobody takes its note and the
  // names stay as they were.
  EXPECT_FALSE(rig.system.note_on(2, 72));
  EXPECT_EQ(rig.player.midi.names(), "A, B");

  rig.player.error = "Se desconect\u00f3 el dispositivo de audio.";
  rig.switch_midi(false);
  EXPECT_FALSE(rig.player.midi.on());
  EXPECT_EQ(rig.player.error, std::nullopt) << "switching off clears the error";
  EXPECT_EQ(rig.system.live_ports, 0);
  EXPECT_EQ(rig.system.live_clients, 0);
  EXPECT_TRUE(rig.system.connected.empty());
  // Nothing is left to read once the input is off, and the unheard 72 did not slip in either.
  EXPECT_EQ(rig.taken(), std::vector<int>{});

  // Switching on lists the sources afresh, which is when C joins.
  rig.switch_midi(true);
  EXPECT_EQ(rig.player.midi.names(), "A, B, C");
}

// The player lives in an inner block so that its destructor runs before the last checks. No call
// switches the input off: destruction alone must close the port and the client.
TEST(MidiInput, DroppingThePlayerClosesTheConnections) {
  FakeMidi system;
  system.sources = {{"A", "A"}};
  {
    Player player{{.midi_host = std::make_shared<FakeHost>(system)}};
    player.switch_midi_input(true, {});
    EXPECT_EQ(system.live_ports, 1);
  }
  EXPECT_EQ(system.live_ports, 0);
  EXPECT_EQ(system.live_clients, 0);
}

// --- The input callback ---------------------------------------------------------

// A callback on a fresh channel, with a hub that counts the repaints asked for.
struct Callback {
  std::pair<midi::PitchSender, midi::PitchReceiver> ends = midi::pitch_channel();
  std::shared_ptr<ui::RepaintHub> hub = std::make_shared<ui::RepaintHub>([] { return 0.0; });
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
  // Built from ends and hub, so it must stay declared after them. It gets a copy of the sender;
  // ends keeps the other one and the receiver.
  midi::InputCallback callback{ends.first, ui::Repainter(hub)};

  Callback() {
    // The waker holds its own share of the counter instead of a pointer to this struct.
    hub->set_waker([count = repaints] { ++*count; });
  }
  void send(std::vector<std::uint8_t> bytes) { midi::on_midi_input(callback, 0.25, bytes); }
  std::vector<int> taken() {
    std::vector<int> out;
    while (auto e = ends.second.try_recv()) out.push_back(e->pitch);
    return out;
  }
};

// A message passes only with exactly three bytes, a status from 0x90 to 0x9F, both data bytes
// below 128 and a velocity above 0. So {0x9F, 0, 1} passes with the lowest pitch and velocity,
// while a bare data pair is dropped because no status is remembered between calls.
TEST(MidiCallback, KeepsOnlyNoteOnsWithAVelocity) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // None when the message must be dropped; 0 could not say that, being a valid pitch.
    std::optional<int> pitch;
  };
  const std::vector<Case> cases = {
      {"note-on, channel 1", {0x90, 60, 100}, 60},
      {"note-on, channel 16", {0x9F, 0, 1}, 0},
      {"velocity 127, top pitch", {0x95, 127, 127}, 127},
      {"velocity 0: a note-off in disguise", {0x90, 60, 0}, std::nullopt},
      {"note-off", {0x80, 60, 64}, std::nullopt},
      {"controller", {0xB0, 64, 127}, std::nullopt},
      {"pitch byte 128", {0x90, 128, 100}, std::nullopt},
      {"velocity byte 128", {0x90, 60, 128}, std::nullopt},
      {"two bytes", {0x90, 60}, std::nullopt},
      {"four bytes", {0x90, 60, 100, 0}, std::nullopt},
      {"running status: the pair after a note-on", {62, 100}, std::nullopt},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Callback cb;
    cb.send(c.bytes);
    EXPECT_EQ(cb.taken(), c.pitch ? std::vector<int>{*c.pitch} : std::vector<int>{});
    EXPECT_EQ(*cb.repaints, c.pitch ? 1 : 0) << "a repaint only for a pitch that went in";
  }
}

TEST(MidiCallback, TheFirst128ArriveInOrderAndTheSurplusAsksForNothing) {
  Callback cb;
  // The remainder keeps the pitch byte valid, so the last two sends are refused for lack of room
  // and not by the filter. They would show up as a second 0 and 1 after 127.
  for (int i = 0; i < 130; ++i) cb.send({0x90, static_cast<std::uint8_t>(i % 128), 90});
  EXPECT_EQ(*cb.repaints, 128);
  std::vector<int> expected(128);
  for (int i = 0; i < 128; ++i) expected[i] = i;
  EXPECT_EQ(cb.taken(), expected);
  // The drain above freed the channel, so a full channel loses only the notes that come while it
  // is full.
  cb.send({0x90, 5, 90});  // room again
  EXPECT_EQ(cb.taken(), std::vector<int>{5});
}

TEST(MidiCallback, TheReceiverGoneDropsThePitchQuietly) {
  Callback cb;
  cb.ends.second.close();
  // With the receiver closed the send fails, and a pitch that did not go in asks for no repaint.
  cb.send({0x90, 60, 100});
  EXPECT_EQ(*cb.repaints, 0);
}

TEST(MidiCallback, TheOneShotFormLetsGoOfItsSenderAndHandle) {
  Callback cb;
  // This form takes the callback over and destroys it on return. The pitch is already in the
  // channel by then, so it can still be read.
  midi::input_callback(std::move(cb.callback), 0, std::vector<std::uint8_t>{0x90, 61, 80});
  EXPECT_EQ(cb.taken(), std::vector<int>{61});
  EXPECT_EQ(*cb.repaints, 1);
  EXPECT_EQ(cb.hub.use_count(), 1) << "the repaint handle was dropped";
}

// Several keyboards play at once on their own threads: every pitch that went
// in comes out once, each keyboard's in the order it played them.
TEST(MidiCallback, SendersOnSeveralThreadsKeepTheirOrder) {
  auto [sender, receiver] = midi::pitch_channel();
  std::vector<std::thread> keyboards;
  for (int k = 0; k < 4; ++k) {
    // Each thread owns a copy of the sender, and k is copied because the loop goes on changing it
    // while the thread runs.
    keyboards.emplace_back([&, k, tx = sender]() mutable {
      for (int i = 0; i < 2000; ++i) {
        // The pitch carries its keyboard and its place in the run: keyboard 2 at i = 33 sends 2 *
        // 32 + 1 = 65, which the receiver splits into 65 / 32 = 2 and 65 % 32 = 1. The highest
        // value is 3 * 32 + 31 = 127.
        const auto pitch = static_cast<std::uint8_t>(k * 32 + i % 32);
        while (!tx.try_send({pitch})) std::this_thread::yield();
      }
    });
  }
  std::vector<int> next(4, 0);
  int received = 0;
  // Receiving has to finish before the joins: the senders retry while the channel is full, so
  // without a reader they would never end.
  while (received < 8000) {
    if (auto e = receiver.try_recv()) {
      const int k = e->pitch / 32;
      // next[k] counts what has come from keyboard k, so a lost, doubled or swapped pitch breaks
      // the match.
      EXPECT_EQ(e->pitch % 32, next[k] % 32);
      ++next[k];
      ++received;
    } else {
      std::this_thread::yield();
    }
  }
  for (auto& t : keyboards) t.join();
  EXPECT_EQ(receiver.try_recv(), std::nullopt);
}

}  // namespace
