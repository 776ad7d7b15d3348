/*
 * Runs the audio output for as long as its owner wants it, on a thread that nothing joins. The
 * inputs cross to that thread in one heap block, and there the host is made, the output opened and
 * started, and the thread parked until the keep-alive channel wakes it. Failures before the thread
 * exists are returned; opening and starting failures go through the status channel.
 */
#include "playback/engine.h"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "playback/audio/output.h"
#include "playback/audio/sdl_host.h"

namespace playback {

namespace {

constexpr std::string_view kNoStart = "No se pudo iniciar el audio \u00b7 ";

struct ThreadStart {
  EngineInputs inputs;
  HostMaker make_host;
};

void* thread_entry(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  pthread_setname_np(pthread_self(), "varnok-audio");
  thread_main(std::move(start->inputs), start->make_host);
  return nullptr;
}

std::string system_text(int code) { return std::system_category().message(code); }

}  // namespace

std::expected<void, std::string> spawn_audio_thread(EngineInputs inputs) {
  return spawn_audio_thread_on(std::move(inputs), [] { return std::make_unique<audio::SdlHost>(); });
}

std::expected<void, std::string> spawn_audio_thread_on(EngineInputs inputs, HostMaker make_host) {
  auto owned = std::make_unique<ThreadStart>(ThreadStart{std::move(inputs), std::move(make_host)});
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_text(rc));
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  // Until this succeeds, owned still frees the block. Afterwards the new thread may already have
  // deleted it, so nothing here may read through owned again.
  const int rc = pthread_create(&thread, &attr, thread_entry, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(system_text(rc));
  owned.release();  // the thread owns them now
  return {};
}

void thread_main(EngineInputs inputs, const HostMaker& make_host) {
  // Declared here so that the host outlives the stream, which is gone once audio_thread returns.
  std::unique_ptr<audio::AudioHost> host = make_host();
  audio_thread(*host, std::move(inputs));
}

void audio_thread(audio::AudioHost& host, EngineInputs inputs) {
  channel::Sender<std::string> status = std::move(inputs.status);
  channel::Receiver<KeepAlive> keep_alive = std::move(inputs.keep_alive);
  std::shared_ptr<const SentTransports> sent = std::move(inputs.sent);

  // Declared after the three locals above, so an early return also destroys the stream first and
  // status last.
  auto stream = audio::open_output(host, std::move(inputs.options), std::move(inputs.commands), status);
  if (!stream) {
    status.send(std::move(stream.error()));
    return;
  }
  if (keep_alive.disconnected()) return;  // closed while opening: never sounds
  if (auto started = (*stream)->start(); !started) {
    status.send(std::string(kNoStart) + started.error());
    return;
  }
  // The result is ignored: a received value would end playback just as a closed channel does.
  keep_alive.recv();

  // Sound stops and the device goes before the status channel closes; the
  // Player's transports are let go of only once no callback can hold them.
  stream->reset();
  status.close();
  keep_alive.close();
  sent.reset();
}

}  // namespace playback
