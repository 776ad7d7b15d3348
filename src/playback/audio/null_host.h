// A scripted audio host with no sound: for tests of the engine and of
// everything above it. The test sets up a NullAudio (is there a device, its
// configuration or the text of why it has none, a refused start), hands a
// NullHost over it to the engine, and then plays the library's part: it
// renders buffers through the built stream's data callback and raises stream
// errors of any kind.
//
// NullAudio is shared by the test, the host and the streams, so it outlives
// them; its methods may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "playback/audio/host.h"

namespace playback::audio {

class NullAudio {
 public:
  // --- The script; set before the host is used ---
  bool has_device = true;
  std::expected<OutputConfig, std::string> config = OutputConfig{48000, 2, SampleFormat::F32};
  std::optional<std::string> build_failure;  // besides no channels or a rate of 0
  std::optional<std::string> start_failure;
  // While set, dropping a stream waits (the library still rendering).
  void hold_drops(bool hold);

  // --- What the engine did ---
  int builds() const;
  bool started() const;
  bool dropped() const;  // the last built stream is gone
  OutputConfig built_config() const;

  // --- The library's part ---
  // Renders one buffer through the live stream's data callback; false when
  // there is none (never built, or dropped).
  bool render(std::span<std::byte> buffer);
  template <class T>
  bool render(std::span<T> samples) {
    return render(std::as_writable_bytes(samples));
  }
  // Calls the live stream's error callback; false when there is none.
  bool raise(StreamErrorKind kind, std::string message = {});

 private:
  friend class NullHost;
  friend class NullStream;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool hold_drops_ = false;
  int builds_ = 0;
  bool started_ = false;
  bool dropped_ = false;
  OutputConfig built_{};
  std::optional<DataCallback> data_;
  std::optional<ErrorCallback> error_;
};

class NullHost final : public AudioHost {
 public:
  explicit NullHost(std::shared_ptr<NullAudio> audio) : audio_(std::move(audio)) {}

  std::optional<OutputDevice> default_output_device() override;
  std::expected<OutputConfig, std::string> default_output_config(const OutputDevice& device) override;
  std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const OutputDevice& device,
                                                                                const OutputConfig& config,
                                                                                DataCallback data,
                                                                                ErrorCallback error) override;

 private:
  std::shared_ptr<NullAudio> audio_;
};

}  // namespace playback::audio
