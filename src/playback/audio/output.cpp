/*
 * Turns the host's default output into a paused stream that runs the synthesizer, and words what
 * goes wrong as one line of text. Opening goes from device to configuration to format check to
 * callbacks, and stops at the first step that fails. The sample type is settled once, when the
 * callback is made, so nothing chooses a format again for each buffer. Errors after that take
 * another path: the stream's error callback filters them and sends the rest to the status channel.
 */
#include "playback/audio/output.h"

#include <cstdint>
#include <utility>

#include "playback/audio/synth.h"

namespace playback::audio {

namespace {

constexpr std::string_view kSeparator = " \u00b7 ";
constexpr std::string_view kNoDevice = "Sin dispositivo de audio";
constexpr std::string_view kNoConfig = "Salida de audio no disponible";
constexpr std::string_view kBadFormat = "Formato de audio no compatible";
constexpr std::string_view kNoStream = "No se pudo abrir la salida de audio";
constexpr std::string_view kStreamError = "Error de salida de audio";

// A refused 24-bit device, for example, gives "Formato de audio no compatible · I24".
std::string with_detail(std::string_view text, std::string_view detail) {
  std::string out(text);
  out += kSeparator;
  out += detail;
  return out;
}

// Must agree with the switch in render_for: a format accepted here without a case there would fall
// to its default and have floats written into a buffer of another type.
bool has_callback(SampleFormat format) {
  switch (format) {
    case SampleFormat::F32:
    case SampleFormat::F64:
    case SampleFormat::I32:
    case SampleFormat::I16:
    case SampleFormat::U16:
      return true;
    default:
      return false;
  }
}

template <class T>
DataCallback render_for(Synth synth, CommandReceiver commands, std::size_t channels) {
  // The callback owns the synthesizer and the receiver, and is mutable because rendering changes
  // both. The host gives a length in bytes: 2048 bytes of float are 512 samples, or 256 stereo
  // frames. The buffer must be aligned for T.
  return [synth = std::move(synth), commands = std::move(commands), channels](std::span<std::byte> bytes) mutable {
    render_callback<T>(synth, commands, channels,
                       std::span<T>(reinterpret_cast<T*>(bytes.data()), bytes.size() / sizeof(T)));
  };
}

DataCallback render_for(SampleFormat format, Synth synth, CommandReceiver commands, std::size_t channels) {
  switch (format) {
    case SampleFormat::F64:
      return render_for<double>(std::move(synth), std::move(commands), channels);
    case SampleFormat::I32:
      return render_for<std::int32_t>(std::move(synth), std::move(commands), channels);
    case SampleFormat::I16:
      return render_for<std::int16_t>(std::move(synth), std::move(commands), channels);
    case SampleFormat::U16:
      return render_for<std::uint16_t>(std::move(synth), std::move(commands), channels);
    // Only F32 gets here, since open_output has already refused the formats without a callback.
    default:
      return render_for<float>(std::move(synth), std::move(commands), channels);
  }
}

bool ignored(StreamErrorKind kind) {
  return kind == StreamErrorKind::RouteChanged || kind == StreamErrorKind::RealtimeDenied ||
         kind == StreamErrorKind::Xrun;
}

}  // namespace

std::string_view format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8: return "I8";
    case SampleFormat::I16: return "I16";
    case SampleFormat::I24: return "I24";
    case SampleFormat::I32: return "I32";
    case SampleFormat::I64: return "I64";
    case SampleFormat::U8: return "U8";
    case SampleFormat::U16: return "U16";
    case SampleFormat::U24: return "U24";
    case SampleFormat::U32: return "U32";
    case SampleFormat::U64: return "U64";
    case SampleFormat::F32: return "F32";
    case SampleFormat::F64: return "F64";
    case SampleFormat::DsdU8: return "DsdU8";
    case SampleFormat::DsdU16: return "DsdU16";
    case SampleFormat::DsdU32: return "DsdU32";
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new format lacks its name.
  return "?";
}

std::string_view describe(StreamErrorKind kind) {
  switch (kind) {
    case StreamErrorKind::RouteChanged: return "The stream was moved to another output device.";
    case StreamErrorKind::RealtimeDenied: return "Real-time scheduling was refused for the audio thread.";
    case StreamErrorKind::Xrun: return "A buffer underrun or overrun occurred.";
    case StreamErrorKind::DeviceBusy: return "The requested device is busy.";
    case StreamErrorKind::DeviceNotAvailable: return "The requested device is no longer available.";
    case StreamErrorKind::HostUnavailable: return "The audio host is unavailable.";
    case StreamErrorKind::InvalidArgument: return "An invalid argument was given to the audio host.";
    case StreamErrorKind::PermissionDenied: return "Permission to use the audio device was denied.";
    case StreamErrorKind::ResourceLimit: return "An operating-system resource limit was reached.";
    case StreamErrorKind::StreamInvalidated: return "The stream configuration is no longer valid.";
    case StreamErrorKind::NotSupported: return "The configuration or operation is not supported.";
    case StreamErrorKind::Backend: return "The audio backend reported an error.";
    case StreamErrorKind::Other: return "An unknown audio error occurred.";
  }
  return "An unknown audio error occurred.";
}

std::expected<std::unique_ptr<OutputStream>, std::string> open_output(AudioHost& host,
                                                                       std::shared_ptr<PlaybackOptions> options,
                                                                       CommandReceiver commands,
                                                                       channel::Sender<std::string> status) {
  const std::optional<OutputDevice> device = host.default_output_device();
  if (!device) return std::unexpected(std::string(kNoDevice));
  auto config = host.default_output_config(*device);
  if (!config) return std::unexpected(with_detail(kNoConfig, config.error()));
  if (!has_callback(config->format)) return std::unexpected(with_detail(kBadFormat, format_name(config->format)));

  // The synthesizer's steps and decays are worked out per frame from the rate, so it cannot be
  // made before the configuration is known.
  Synth synth = Synth::make(std::move(options), static_cast<float>(config->sample_rate));
  DataCallback data = render_for(config->format, std::move(synth), std::move(commands), config->channels);
  // The sender moves into the callback and so lives as long as the host keeps that callback.
  ErrorCallback error = [status = std::move(status)](const StreamError& e) mutable { report_stream_error(status, e); };
  auto stream = host.build_output_stream(*device, *config, std::move(data), std::move(error));
  if (!stream) return std::unexpected(with_detail(kNoStream, stream.error()));
  return stream;
}

void report_stream_error(channel::Sender<std::string>& status, const StreamError& error) {
  if (ignored(error.kind)) return;
  // Both branches are views, and with_detail copies them before the error goes away. DeviceBusy
  // without a message gives "Error de salida de audio · The requested device is busy."
  status.send(with_detail(kStreamError, error.message.empty() ? describe(error.kind) : error.message));
}

}  // namespace playback::audio
