// The audio output engine's thread. The Player hands a starter the engine's
// inputs; the default starter runs them on a detached thread named
// "varnok-audio" over SDL2's audio host. Tests give the Player a starter of
// their own, or the default one over another host.
//
// The thread body, audio_thread:
//   1. keeps its own status sender and hands a clone to the output;
//   2. opens the output (audio::open_output); a failure text goes out on the
//      status channel and the thread ends;
//   3. when the Player has already let go of the keep-alive channel, drops
//      the stream unstarted and ends, saying nothing;
//   4. starts the stream; a failure sends "No se pudo iniciar el audio · {}";
//   5. waits, with no time-out, until the keep-alive channel closes;
//   6. drops the stream, then its status sender, then the keep-alive end.
// The status channel thus closes only once the thread is done, after any
// text it had to send.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "channel/channel.h"
#include "playback/audio/host.h"
#include "playback/transport.h"

namespace playback {

struct EngineInputs {
  CommandReceiver commands;               // handed on to the render callback
  channel::Sender<std::string> status;    // failure texts, one slot
  channel::Receiver<KeepAlive> keep_alive;
  std::shared_ptr<PlaybackOptions> options;
  std::shared_ptr<const SentTransports> sent;  // held until the stream is gone
};

// Starts an engine on the inputs, or returns the system's text for why no
// thread could be made; the inputs are dropped then.
using EngineStarter = std::function<std::expected<void, std::string>(EngineInputs)>;

// Makes the audio host, on the engine's own thread.
using HostMaker = std::function<std::unique_ptr<audio::AudioHost>()>;

// The default starter: a detached "varnok-audio" thread over SDL2.
std::expected<void, std::string> spawn_audio_thread(EngineInputs inputs);
// The same over another host.
std::expected<void, std::string> spawn_audio_thread_on(EngineInputs inputs, HostMaker make_host);

// The thread's entry: makes the host, runs audio_thread on it, then drops the
// host (which, for SDL, stops its audio subsystem).
void thread_main(EngineInputs inputs, const HostMaker& make_host);

void audio_thread(audio::AudioHost& host, EngineInputs inputs);

}  // namespace playback
