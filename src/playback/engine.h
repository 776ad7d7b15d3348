// Starting the audio output engine. The Player hands a starter the engine's
// four inputs; the default starter runs them on a detached thread named
// "varnok-audio", which holds the output until every keep-alive sender is gone.
// Tests give the Player a starter of their own and keep the inputs.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "channel/channel.h"
#include "playback/transport.h"

namespace playback {

struct EngineInputs {
  CommandReceiver commands;               // handed on to the render callback
  channel::Sender<std::string> status;    // failure texts, one slot
  channel::Receiver<KeepAlive> keep_alive;
  std::shared_ptr<PlaybackOptions> options;
};

// Starts an engine on the inputs, or returns the system's text for why no
// thread could be made; the inputs are dropped then.
using EngineStarter = std::function<std::expected<void, std::string>(EngineInputs)>;

// The default starter: a detached "varnok-audio" thread running audio_thread.
std::expected<void, std::string> spawn_audio_thread(EngineInputs inputs);

// The body of "varnok-audio". It holds the engine's inputs until the Player
// lets go of its keep-alive end, then drops them, which closes the status
// channel behind it.
void audio_thread(EngineInputs inputs);

}  // namespace playback
