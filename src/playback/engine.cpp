#include "playback/engine.h"

#include <pthread.h>

#include <system_error>

namespace playback {

namespace {

void* thread_entry(void* arg) {
  std::unique_ptr<EngineInputs> inputs(static_cast<EngineInputs*>(arg));
  pthread_setname_np(pthread_self(), "varnok-audio");
  audio_thread(std::move(*inputs));
  return nullptr;
}

std::string system_text(int code) { return std::system_category().message(code); }

}  // namespace

std::expected<void, std::string> spawn_audio_thread(EngineInputs inputs) {
  auto owned = std::make_unique<EngineInputs>(std::move(inputs));
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(system_text(rc));
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, thread_entry, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(system_text(rc));
  owned.release();  // the thread owns the inputs now
  return {};
}

void audio_thread(EngineInputs inputs) {
  // The output stream will live here; until then the thread only holds its
  // inputs for as long as sound is wanted.
  inputs.keep_alive.recv();
}

}  // namespace playback
