// Test doubles for the Player's seams: an engine starter that starts nothing
// and keeps the inputs, so the test plays the engine's part (takes commands,
// sends status texts, lets go), and a clock the test moves by hand.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "playback/player.h"

namespace test_support {

class RecordingStarter {
 public:
  // While set, the next starts fail with this system text.
  void fail_with(std::optional<std::string> text) { state_->failure = std::move(text); }

  playback::EngineStarter starter() const {
    return [state = state_](playback::EngineInputs inputs) -> std::expected<void, std::string> {
      ++state->attempts;
      if (state->failure) return std::unexpected(*state->failure);
      state->engines.push_back(std::move(inputs));
      return {};
    };
  }

  int attempts() const { return state_->attempts; }
  std::size_t started() const { return state_->engines.size(); }
  // The inputs of the last started engine.
  playback::EngineInputs& engine() { return state_->engines.back(); }

  // Every command waiting for the last engine's render callback.
  std::vector<playback::AudioCommand> take_commands() {
    std::vector<playback::AudioCommand> out;
    while (auto c = engine().commands.try_recv()) out.push_back(std::move(*c));
    return out;
  }

 private:
  struct State {
    std::optional<std::string> failure;
    std::vector<playback::EngineInputs> engines;
    int attempts = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class ManualClock {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  playback::Clock clock() const {
    return [now = now_] { return *now; };
  }
  // Seconds since the start, for a repaint hub on the same time line.
  std::function<double()> seconds() const {
    return [now = now_, start = *now_] { return std::chrono::duration<double>(*now - start).count(); };
  }
  void advance(std::chrono::duration<double> by) {
    *now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
  }

 private:
  std::shared_ptr<Instant> now_ = std::make_shared<Instant>(std::chrono::steady_clock::now());
};

}  // namespace test_support
