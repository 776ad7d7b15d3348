/*
 * Plays the library's part in memory, with no device behind it. Building a stream stores both
 * engine callbacks in the shared NullAudio; render and raise then call them on the caller's own
 * thread, and destroying the stream takes them out again. One mutex guards the callbacks and the
 * record of what the engine did.
 */
#include "playback/audio/null_host.h"

namespace playback::audio {

class NullStream final : public OutputStream {
 public:
  explicit NullStream(std::shared_ptr<NullAudio> audio) : audio_(std::move(audio)) {}

  ~NullStream() override {
    // Declared outside the locked block, so what the callbacks own is destroyed only after the
    // mutex is free again.
    std::optional<DataCallback> data;
    std::optional<ErrorCallback> error;
    {
      std::unique_lock lock(audio_->mutex_);
      // The wait gives up the mutex, so render still works during a held drop and
      // hold_drops(false) can get in to end it.
      audio_->released_.wait(lock, [&] { return !audio_->hold_drops_; });
      data = std::move(audio_->data_);
      error = std::move(audio_->error_);
      // A moved-from optional still has a value; without the reset, render and raise would go on
      // to call a moved-from callback.
      audio_->data_.reset();
      audio_->error_.reset();
      audio_->dropped_ = true;
    }
  }

  std::expected<void, std::string> start() override {
    std::lock_guard lock(audio_->mutex_);
    if (audio_->start_failure) return std::unexpected(*audio_->start_failure);
    audio_->started_ = true;
    return {};
  }

 private:
  std::shared_ptr<NullAudio> audio_;
};

void NullAudio::hold_drops(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_drops_ = hold;
  }
  released_.notify_all();
}

int NullAudio::builds() const {
  std::lock_guard lock(mutex_);
  return builds_;
}

bool NullAudio::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool NullAudio::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

OutputConfig NullAudio::built_config() const {
  std::lock_guard lock(mutex_);
  return built_;
}

bool NullAudio::render(std::span<std::byte> buffer) {
  std::lock_guard lock(mutex_);
  // The callback runs with the mutex held, so a drop waits for it to return, and it must not call
  // back into NullAudio.
  if (!data_) return false;
  (*data_)(buffer);
  return true;
}

bool NullAudio::raise(StreamErrorKind kind, std::string message) {
  std::lock_guard lock(mutex_);
  if (!error_) return false;
  (*error_)(StreamError{kind, std::move(message)});
  return true;
}

std::optional<OutputDevice> NullHost::default_output_device() {
  if (!audio_->has_device) return std::nullopt;
  return OutputDevice{"null"};
}

std::expected<OutputConfig, std::string> NullHost::default_output_config(const OutputDevice&) {
  return audio_->config;
}

std::expected<std::unique_ptr<OutputStream>, std::string> NullHost::build_output_stream(const OutputDevice&,
                                                                                        const OutputConfig& config,
                                                                                        DataCallback data,
                                                                                        ErrorCallback error) {
  std::lock_guard lock(audio_->mutex_);
  // Counted before the checks, so refused attempts show in builds() too.
  ++audio_->builds_;
  if (config.channels == 0) return std::unexpected(std::string("The stream configuration has no channels."));
  if (config.sample_rate == 0) return std::unexpected(std::string("The stream configuration has a sample rate of 0."));
  if (audio_->build_failure) return std::unexpected(*audio_->build_failure);
  audio_->built_ = config;
  audio_->started_ = false;
  audio_->dropped_ = false;
  audio_->data_.emplace(std::move(data));
  audio_->error_.emplace(std::move(error));
  return std::make_unique<NullStream>(audio_);
}

}  // namespace playback::audio
