/*
 * Runs a Player with no audio device and no real waiting, and checks its transports, the commands
 * it sends, its error texts and how long it keeps the engine open. A Harness plays the engine's
 * part: a recording starter collects the commands, a hand-moved clock gives the time, and the test
 * moves the playhead and sends the status texts itself. Scenarios are lists of steps, each an
 * action followed by the full state written as one line. Timing, previews and the ownership of
 * transports are checked on a Harness directly. Transports are shared between Player, command ring
 * and callback, so what is still alive after a step depends on whether the callback or a poll has
 * run.
 */
#include "playback/player.h"

#include <functional>
#include <map>
#include <numeric>
#include <sstream>

#include <gtest/gtest.h>

#include "playback/charts.h"
#include "support/recording_starter.h"

namespace {

using namespace std::chrono_literals;
using playback::AudioCommand;
using playback::Player;
using playback::Transport;
using Range = Player::Range;

// No range stands for the whole chart.
constexpr Range kWhole = std::nullopt;

// Every bar has the chords C and G7, but only bar 1 has notes, so steps that edit a note or a
// lyric work on bars[1].
model::Chart four_bars() {
  model::Chart c = playback_test::chart_of(4);
  for (auto& bar : c.bars) bar.varovi = {playback_test::chord("C"), playback_test::chord("G", "7")};
  c.bars[1].notation.notes = {playback_test::note(72, 0), playback_test::note(74, 480)};
  return c;
}

// The Player on a recording starter and a hand-moved clock. The test plays
// the engine's part: it takes the commands, moves the playhead as the render
// callback would, and sends status texts.
class Harness {
 public:
  test_support::RecordingStarter engines;
  test_support::ManualClock clock;
  std::shared_ptr<ui::RepaintHub> hub = std::make_shared<ui::RepaintHub>(clock.seconds());
  // Made from the starter and the clock, so both must stay declared before it; they are then also
  // destroyed after it.
  Player player{{engines.starter(), clock.clock()}};
  model::Chart chart = four_bars();

  void poll() { player.poll(ui::Repainter(hub)); }

  // The render callback: takes what was sent and keeps the last transport.
  void callback() {
    // Until an engine has started there are no commands to take.
    if (engines.started() == 0) return;
    for (AudioCommand& c : engines.take_commands()) {
      if (auto* play = std::get_if<AudioCommand::Play>(&c.value)) {
        // The assignment lets go of the transport rendered before. That is the moment when the
        // callback gives up its share, which the ownership test relies on.
        rendering = std::move(play->transport);
        sent += "Play#" + std::to_string(number(rendering)) + " ";
      } else {
        const auto& p = std::get<AudioCommand::Preview>(c.value);
        sent += "Preview" + std::to_string(p.count) + " ";
      }
    }
  }
  // The callback moves the playhead, never over the stop value.
  void advance_playhead(std::uint32_t tick) {
    // Takes waiting commands first, so that the newest transport is the one that moves. A Play
    // must have been sent before this is called, or rendering is null.
    callback();
    std::uint32_t seen = rendering->tick();
    // The exchange writes only if the playhead still holds the value just read, so a stop set
    // between the read and the write would win over the new tick.
    if (seen != Transport::kStop) rendering->playhead.compare_exchange_strong(seen, tick);
  }

  // Player state, the transports it made, and the commands sent since the
  // last look: "open | #1 running | #1=960 | Play#1 | -".
  std::string state() {
    // Commands sent by the step are taken here, so they show in this state and not in the next
    // one. It also means that looking at the state empties the ring and may replace rendering.
    callback();
    std::ostringstream out;
    out << (player.link ? "open" : "closed") << " | ";
    if (player.transport) {
      out << "#" << number(player.transport) << (player.transport->is_paused() ? " paused" : " running");
    } else {
      out << "-";
    }
    out << " |";
    for (const auto& [n, weak] : made_) {
      // Only transports that someone still holds are listed. A stopped one stays visible as
      // "#1=stop" until its last share is gone, then disappears from the text.
      if (auto t = weak.lock()) out << " #" << n << "=" << (t->stopped() ? "stop" : std::to_string(t->tick()));
    }
    out << " | " << (sent.empty() ? "-" : sent.substr(0, sent.size() - 1));
    out << " | " << player.error.value_or("-");
    sent.clear();
    return out.str();
  }

  // Numbers transports in the order they are first seen. Entries of freed transports stay in the
  // map, so a number is not used twice: after #1 is gone the next new transport is still #2.
  int number(const std::shared_ptr<Transport>& t) {
    for (const auto& [n, weak] : made_) {
      if (weak.lock() == t) return n;
    }
    const int n = static_cast<int>(made_.size()) + 1;
    made_[n] = t;
    return n;
  }

  std::shared_ptr<Transport> rendering;  // what the callback plays
  std::string sent;

 private:
  // Weak, because a share held here would keep every transport alive and hide when the Player and
  // the callback let go.
  std::map<int, std::weak_ptr<Transport>> made_;
};

struct Step {
  const char* what;
  std::function<void(Harness&)> act;
  std::string state;  // Harness::state afterwards
};

// All steps act on one Harness, so each state builds on the one before. A mismatch leaves this
// function at once, since the later texts would be off too, but the calling test goes on with its
// next scenario.
void run(const char* scenario, const std::vector<Step>& steps) {
  Harness h;
  for (const Step& step : steps) {
    step.act(h);
    ASSERT_EQ(h.state(), step.state) << scenario << ", after: " << step.what;
  }
}

// The Space key: play_selection starts, pauses or resumes, depending on the current transport, the
// range and the chart.
auto space(Range range = kWhole) {
  return [range](Harness& h) { h.player.play_selection(h.chart, range); };
}
auto at_tick(std::uint32_t tick) {
  return [tick](Harness& h) { h.advance_playhead(tick); };
}
auto poll() {
  return [](Harness& h) { h.poll(); };
}
auto stop() {
  return [](Harness& h) {
    // Takes the transport away from the Player, then marks it stopped. The callback may still hold
    // its share and sees the stop through it.
    if (auto t = std::exchange(h.player.transport, nullptr)) t->stop();
  };
}
auto preview(std::vector<std::uint8_t> pitches) {
  return [pitches](Harness& h) { h.player.preview_notes(pitches); };
}

// Pausing and resuming act on the shared transport and send no command, so only a fresh start
// shows a Play. A paused transport is resumed when the range and the sound of the chart are
// unchanged; otherwise it is stopped and a new one starts at tick 0.
TEST(Player, PlayPauseResumeAndRestart) {
  run("pause and resume",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"the callback plays", at_tick(960), "open | #1 running | #1=960 | - | -"},
       {"Space pauses", space(), "open | #1 paused | #1=960 | - | -"},
       {"Space resumes at the same tick", space(), "open | #1 running | #1=960 | - | -"}});
  run("an edited note restarts",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"playing", at_tick(960), "open | #1 running | #1=960 | - | -"},
       {"Space pauses", space(), "open | #1 paused | #1=960 | - | -"},
       {"a note is edited", [](Harness& h) { h.chart.bars[1].notation.notes[0].pitch = 71; },
        "open | #1 paused | #1=960 | - | -"},
       {"Space starts again", space(), "open | #2 running | #1=stop #2=0 | Play#2 | -"}});
  run("an edit that changes no sound resumes",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"Space pauses", space(), "open | #1 paused | #1=0 | - | -"},
       {"the title and a lyric change", [](Harness& h) {
          h.chart.title = "Other";
          h.chart.bars[1].notation.notes[0].lyric = "la";
        }, "open | #1 paused | #1=0 | - | -"},
       {"Space resumes", space(), "open | #1 running | #1=0 | - | -"}});
  // The two ends of a range may come in either order: {2, 1} plays bars 1 to 2. It differs from
  // the paused {0, 1}, so #1 is stopped and #2 starts.
  run("another range restarts",
      {{"Space on bars 0 to 1", space(std::pair{0ul, 1ul}), "open | #1 running | #1=0 | Play#1 | -"},
       {"Space pauses", space(std::pair{0ul, 1ul}), "open | #1 paused | #1=0 | - | -"},
       {"Space on bars 1 to 2", space(std::pair{2ul, 1ul}), "open | #2 running | #1=stop #2=0 | Play#2 | -"},
       {"Space pauses", space(std::pair{2ul, 1ul}), "open | #2 paused | #1=stop #2=0 | - | -"},
       {"Space on the whole chart", space(), "open | #3 running | #1=stop #2=stop #3=0 | Play#3 | -"}});
  run("stop, then Space starts over",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"playing", at_tick(2000), "open | #1 running | #1=2000 | - | -"},
       {"stop", stop(), "open | - | #1=stop | - | -"},
       {"Space", space(), "open | #2 running | #1=stop #2=0 | Play#2 | -"}});
  // The end of the sequence is marked on the transport by the callback's side. The Player keeps
  // that transport until poll sees the mark, which is why the state still says running for one
  // step.
  run("a finished playback is dropped and Space starts over",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"the sequence ends", [](Harness& h) { h.rendering->stop(); }, "open | #1 running | #1=stop | - | -"},
       {"poll drops it", poll(), "open | - | #1=stop | - | -"},
       {"Space", space(), "open | #2 running | #1=stop #2=0 | Play#2 | -"}});
  // The callback still holds #1 after the stop, but its playhead now has the stop value, so the
  // move to 480 is ignored.
  run("the callback cannot overwrite a stop",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"stop", stop(), "open | - | #1=stop | - | -"},
       {"the callback tries to advance", at_tick(480), "open | - | #1=stop | - | -"}});
}

TEST(Player, EmptySequencesFailuresAndAFullOrClosedRing) {
  // The chart has bars 0 to 3, so ranges starting at bar 4 hold nothing. The first opens no engine
  // at all; the second still stops #1, which was playing, and puts nothing in its place.
  run("an empty sequence sends nothing",
      {{"Space past the last bar", space(std::pair{9ul, 4ul}), "closed | - | | - | -"},
       {"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"play an empty range", [](Harness& h) { h.player.play(h.chart, std::pair{4ul, 4ul}); },
        "open | - | #1=stop | - | -"}});
  // An error stays until a request succeeds. Letting the starter work again does not clear it; the
  // next Space does, because the engine then starts.
  run("a failing starter",
      {{"the system refuses a thread", [](Harness& h) { h.engines.fail_with("Resource temporarily unavailable"); },
        "closed | - | | - | -"},
       {"Space", space(), "closed | - | | - | No se pudo preparar el audio \u00b7 Resource temporarily unavailable"},
       {"a preview", preview({60}), "closed | - | | - | No se pudo preparar el audio \u00b7 Resource temporarily unavailable"},
       {"threads are possible again", [](Harness& h) { h.engines.fail_with(std::nullopt); },
        "closed | - | | - | No se pudo preparar el audio \u00b7 Resource temporarily unavailable"},
       {"Space clears the error", space(), "open | #1 running | #1=0 | Play#1 | -"}});

  Harness full;
  // The ring has room for 32 commands and nothing takes them here, so it is full when play is
  // called. A look at the state before that would empty it.
  for (int i = 0; i < 32; ++i) full.player.preview_notes(std::vector<std::uint8_t>{60});
  full.player.play(full.chart, kWhole);
  EXPECT_EQ(full.player.error, "La salida de audio no responde");
  EXPECT_FALSE(full.player.transport);
  // Cleared so that an error set by the next preview would show.
  full.player.error.reset();
  full.player.preview_notes(std::vector<std::uint8_t>{62});
  EXPECT_FALSE(full.player.error) << "a lost preview is silent";
  std::string previews;
  for (int i = 0; i < 32; ++i) previews += i ? " Preview1" : "Preview1";
  EXPECT_EQ(full.state(), "open | - | | " + previews + " | -") << "the 32 previews that fit, and no Play";

  // Closing the command ring alone does not close the link. The Play cannot be sent, which gives
  // the same text as a full ring and leaves no transport.
  run("a closed ring",
      {{"a preview opens the engine", preview({60}), "open | - | | Preview1 | -"},
       {"the callback goes away", [](Harness& h) { h.engines.engine().commands.close(); }, "open | - | | - | -"},
       {"Space", space(), "open | - | | - | La salida de audio no responde"}});
}

TEST(Player, EngineStatusClosesTheEngine) {
  // The text sent before the close must win over the general message for a closed channel. Either
  // way poll closes the link and stops the transport. When the callback takes #2 it drops #1, yet
  // #1 is listed until the following poll because the Player holds a share too; the last state
  // shows #2 alone.
  run("a status text, then closed",
      {{"Space", space(), "open | #1 running | #1=0 | Play#1 | -"},
       {"the engine reports and ends", [](Harness& h) {
          auto& e = h.engines.engine();
          e.status.send("Error de salida de audio \u00b7 device lost");
          e.status.close();
        }, "open | #1 running | #1=0 | - | -"},
       {"poll reads the text, not the closed channel", poll(),
        "closed | - | #1=stop | - | Error de salida de audio \u00b7 device lost"},
       {"Space opens a new engine", space(), "open | #2 running | #1=stop #2=0 | Play#2 | -"},
       {"the engine thread ends without a text", [](Harness& h) { h.engines.engine().status.close(); },
        "open | #2 running | #1=stop #2=0 | - | -"},
       {"poll", poll(), "closed | - | #2=stop | - | Se desconect\u00f3 el dispositivo de audio."}});
  Harness h;
  h.player.preview_notes(std::vector<std::uint8_t>{60});
  h.engines.engine().status.close();
  h.poll();
  EXPECT_FALSE(h.player.hear_while_typing) << "a lost device turns hear-while-typing off";
  // The poll that finds the device lost does not start another engine; that waits for the next
  // request.
  EXPECT_EQ(h.engines.started(), 1u);
}

TEST(Player, Previews) {
  Harness h;
  h.player.hear_while_typing = false;
  h.player.preview_notes(std::vector<std::uint8_t>{60});
  h.player.preview_chord(playback_test::chord("C"));
  EXPECT_EQ(h.engines.attempts(), 0) << "hear-while-typing off opens nothing";
  h.player.hear_while_typing = true;
  h.player.preview_notes(std::vector<std::uint8_t>{});
  EXPECT_EQ(h.engines.attempts(), 0) << "nothing to sound opens nothing";

  // One pitch more than a preview can carry: 40 to 72, of which 40 to 71 are sent.
  std::vector<std::uint8_t> many(33);
  std::iota(many.begin(), many.end(), std::uint8_t{40});
  h.player.preview_notes(many);
  h.player.preview_chord(playback_test::chord("G", "7"));
  auto commands = h.engines.take_commands();
  ASSERT_EQ(commands.size(), 2u);
  const auto& first = std::get<AudioCommand::Preview>(commands[0].value);
  EXPECT_EQ(first.count, 32u) << "33 pitches send 32";
  EXPECT_TRUE(std::equal(first.pitches.begin(), first.pitches.end(), many.begin()));
  const auto& chord = std::get<AudioCommand::Preview>(commands[1].value);
  // G7 sounds as the bass G 43 and, above it, G 55, B 59, D 62 and F 65.
  EXPECT_EQ(std::vector<std::uint8_t>(chord.pitches.begin(), chord.pitches.begin() + chord.count),
            (std::vector<std::uint8_t>{43, 55, 59, 62, 65}));
  // The array has a fixed size: count says how many pitches are valid, and the places after them
  // stay 0.
  EXPECT_TRUE(std::all_of(chord.pitches.begin() + chord.count, chord.pitches.end(), [](auto p) { return p == 0; }));
  EXPECT_EQ(h.engines.started(), 1u) << "one engine serves every request";
}

TEST(Player, TheEngineClosesTwoSecondsAfterTheLastSoundUnlessPaused) {
  Harness h;
  // Gives the Player its repainter. The preview that follows is passed none, yet must ask for a
  // repaint.
  h.poll();
  h.player.preview_notes(std::vector<std::uint8_t>{60});
  ASSERT_TRUE(h.hub->next_due());
  EXPECT_NEAR(*h.hub->next_due(), 0.032, 1e-9) << "a repaint 32 ms after the engine is asked for";
  // Takes every repaint asked for so far, so that next_due shows only what the next poll asks for.
  h.hub->take_due(1e9);
  h.clock.advance(1.999s);
  h.poll();
  EXPECT_TRUE(h.player.link) << "idle for 1.999 s";
  ASSERT_TRUE(h.hub->next_due());
  EXPECT_NEAR(*h.hub->next_due(), 2.0, 1e-6) << "the check runs again when the 2 s are up";
  h.hub->take_due(1e9);
  // Brings the clock from 1.999 s to 2 s, the exact limit, at which the engine must already close.
  h.clock.advance(1ms);
  h.poll();
  EXPECT_FALSE(h.player.link) << "idle for 2 s";
  EXPECT_TRUE(h.engines.engine().keep_alive.disconnected()) << "the engine thread's wait ends";
  EXPECT_FALSE(h.hub->next_due()) << "nothing left to check";

  Harness paused;
  paused.poll();
  paused.player.play_selection(paused.chart, kWhole);
  paused.clock.advance(10s);
  paused.poll();
  paused.hub->take_due(1e9);
  // The clock stands at 20 s for the next poll, so the repaint is due at 20 + 0.028 = 20.028 s.
  paused.clock.advance(10s);
  paused.poll();
  EXPECT_NEAR(*paused.hub->next_due(), 20.028, 1e-6) << "a running playback repaints every 28 ms";
  paused.hub->take_due(1e9);
  // The same call as before, now on a running transport, so it pauses.
  paused.player.play_selection(paused.chart, kWhole);
  paused.clock.advance(3600s);
  paused.poll();
  EXPECT_TRUE(paused.player.link) << "paused for an hour";
  EXPECT_FALSE(paused.hub->next_due()) << "a paused playback asks for no frames";
  // Resumes at 3620 s, and the poll after it counts as activity at that time. The engine must then
  // be open at 3621.5 s and closed at 3622 s.
  paused.player.play_selection(paused.chart, kWhole);
  paused.poll();
  paused.player.transport->stop();
  paused.poll();
  paused.clock.advance(1.5s);
  paused.poll();
  EXPECT_TRUE(paused.player.link) << "the last running poll counts as activity";
  paused.clock.advance(0.5s);
  paused.poll();
  EXPECT_FALSE(paused.player.link);
}

TEST(Player, NoTransportShareOutlivesTheCallbacksDrop) {
  Harness h;
  h.player.play(h.chart, kWhole);
  h.callback();
  // Weak, so that the test can watch the transport without being one of its owners.
  std::weak_ptr<Transport> first = h.rendering;
  // The new Play waits in the ring until the callback runs, so rendering still holds the first
  // transport during the poll below.
  h.player.play(h.chart, std::pair{0ul, 1ul});
  h.poll();
  EXPECT_FALSE(first.expired()) << "the callback has not taken the new transport yet";
  h.callback();  // takes the second and lets the first go
  EXPECT_FALSE(first.expired()) << "the callback's drop is never the last: the Player frees it";
  // The share left is the Player's own: it keeps a replaced transport until a poll finds that
  // nobody else holds it.
  EXPECT_EQ(first.use_count(), 1);
  h.poll();
  EXPECT_TRUE(first.expired()) << "let go on the UI thread at the next poll";

  std::weak_ptr<Transport> second = h.rendering;
  stop()(h);
  h.poll();
  EXPECT_FALSE(second.expired()) << "stopped, but the callback still holds it";
  // The callback lets go without a new Play to take, and again it is the next poll that frees the
  // transport.
  h.rendering.reset();
  h.poll();
  EXPECT_TRUE(second.expired());

  // A transport whose Play never left the ring goes with the engine.
  Harness closed;
  // The callback is not run on this Harness, so the Play stays in the ring and holds a share of
  // the transport.
  closed.player.play(closed.chart, kWhole);
  std::weak_ptr<Transport> waiting = closed.player.transport;
  stop()(closed);
  closed.engines.engine().status.close();
  closed.poll();
  // Closing the engine's end of the ring gives up the waiting Play and its share. Only the
  // Player's share can remain then, and the second poll drops it.
  closed.engines.engine().commands.close();
  closed.poll();
  EXPECT_TRUE(waiting.expired());
}

}  // namespace
