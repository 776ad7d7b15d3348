// What the audio output engine needs of an audio output library: the default
// output device, its default configuration, an output stream built paused
// with a data callback and an error callback, started, and dropped. The
// program's host is SDL2's (sdl_host.h); tests use the scripted one
// (null_host.h).
//
// A data callback fills one interleaved buffer of the stream's sample type,
// given as raw bytes; the error callback receives the stream's errors, each
// with a kind. Both may run on the library's own threads and belong to the
// stream: dropping the stream stops them and releases what they own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace playback::audio {

// Every sample format a device may report. Five have a render callback: F32,
// F64, I32, I16, U16; the others are refused by name.
enum class SampleFormat : std::uint8_t {
  I8, I16, I24, I32, I64,
  U8, U16, U24, U32, U64,
  F32, F64,
  DsdU8, DsdU16, DsdU32,
};

// The short name: "I24", "U8", "F32", "DsdU16".
std::string_view format_name(SampleFormat format);

struct OutputConfig {
  std::uint32_t sample_rate = 0;  // frames per second
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;

  friend bool operator==(const OutputConfig&, const OutputConfig&) = default;
};

struct OutputDevice {
  std::string name;  // empty when the library names no default device
};

enum class StreamErrorKind : std::uint8_t {
  // Ignored: the library has moved the stream, or sound simply goes on.
  RouteChanged,
  RealtimeDenied,
  Xrun,
  // Reported.
  DeviceBusy,
  DeviceNotAvailable,
  HostUnavailable,
  InvalidArgument,
  PermissionDenied,
  ResourceLimit,
  StreamInvalidated,
  NotSupported,
  Backend,
  Other,
};

// The library's description of a kind, for errors that carry no message.
std::string_view describe(StreamErrorKind kind);

struct StreamError {
  StreamErrorKind kind = StreamErrorKind::Other;
  std::string message;  // the error's own text; may be empty
};

using DataCallback = std::move_only_function<void(std::span<std::byte> buffer)>;
using ErrorCallback = std::move_only_function<void(const StreamError& error)>;

// A built output stream. It sounds only once started; destroying it stops the
// sound, stops both callbacks and releases the device.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual std::expected<void, std::string> start() = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // None when the system has no output device at all.
  virtual std::optional<OutputDevice> default_output_device() = 0;
  // Or the library's text for why the device cannot say.
  virtual std::expected<OutputConfig, std::string> default_output_config(const OutputDevice& device) = 0;
  // Built paused. On a refusal the callbacks are dropped and the library's
  // text comes back.
  virtual std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
      const OutputDevice& device, const OutputConfig& config, DataCallback data, ErrorCallback error) = 0;
};

}  // namespace playback::audio
