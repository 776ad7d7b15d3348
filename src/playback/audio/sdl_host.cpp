// The SDL2 audio host
//
//   1. The granted output, SDL's texts and formats
//   2. Streams: the callbacks' state, start, close, the removal watch
//   3. The subsystem, the default device, and opening a stream
#include "playback/audio/sdl_host.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>

#include "sdl_guard/sdl_guard.h"

namespace playback::audio {

namespace {

// --- 1. The granted output, SDL's texts and formats ------------------------------------------

std::mutex g_granted_mutex;
// Outlives the stream it describes, so the last grant can still be read after a close, with open
// set to false.
std::optional<GrantedOutput> g_granted;

void set_granted(const GrantedOutput& granted) {
  std::lock_guard lock(g_granted_mutex);
  g_granted = granted;
}

void mark_closed(std::uint32_t device_id) {
  std::lock_guard lock(g_granted_mutex);
  // If a newer stream has replaced the record, its id differs and closing the older one leaves it
  // marked open.
  if (g_granted && g_granted->device_id == device_id) g_granted->open = false;
}

std::string sdl_text() {
  // SDL keeps its error text per thread, so this must run on the thread of the failed call, before
  // another SDL call replaces it.
  const char* text = SDL_GetError();
  return text && *text ? std::string(text) : std::string("unknown SDL error");
}

// Byte order aside, each SDL format is one of ours.
std::optional<SampleFormat> from_sdl(SDL_AudioFormat format) {
  // Only width, signedness and float are looked at, so both byte orders of signed 16-bit give I16.
  const int bits = SDL_AUDIO_BITSIZE(format);
  if (SDL_AUDIO_ISFLOAT(format)) return bits == 32 ? std::optional(SampleFormat::F32) : std::nullopt;
  const bool is_signed = SDL_AUDIO_ISSIGNED(format);
  switch (bits) {
    case 8: return is_signed ? SampleFormat::I8 : SampleFormat::U8;
    case 16: return is_signed ? SampleFormat::I16 : SampleFormat::U16;
    case 32: return is_signed ? std::optional(SampleFormat::I32) : std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<SDL_AudioFormat> to_sdl(SampleFormat format) {
  // The SYS constants mean this machine's byte order, which is how the render callbacks write
  // their samples. F64 has a render callback but no SDL format, so it is refused here.
  switch (format) {
    case SampleFormat::F32: return AUDIO_F32SYS;
    case SampleFormat::I32: return AUDIO_S32SYS;
    case SampleFormat::I16: return AUDIO_S16SYS;
    case SampleFormat::U16: return AUDIO_U16SYS;
    default: return std::nullopt;
  }
}

// --- 2. Streams ------------------------------------------------------------------------------

// What SDL's threads call into; its address is the callbacks' user data.
struct StreamState {
  DataCallback data;
  ErrorCallback error;
  // Stays 0 until the device is open; fill does not need it, the removal watch does.
  SDL_AudioDeviceID id = 0;
};

void SDLCALL fill(void* user, Uint8* buffer, int bytes) {
  auto* state = static_cast<StreamState*>(user);
  state->data(std::span<std::byte>(reinterpret_cast<std::byte*>(buffer), static_cast<std::size_t>(bytes)));
}

// Runs on the thread that pushed the event, under SDL's watcher lock.
int SDLCALL watch_removal(void* user, SDL_Event* event) {
  auto* state = static_cast<StreamState*>(user);
  // Each stream adds its own watch, so every watch sees the removals of other devices too and must
  // compare ids.
  if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 && event->adevice.which == state->id) {
    state->error(StreamError{StreamErrorKind::DeviceNotAvailable, {}});
  }
  return 1;
}

class SdlStream final : public OutputStream {
 public:
  explicit SdlStream(std::unique_ptr<StreamState> state) : state_(std::move(state)) {}

  ~SdlStream() override {
    {
      // The order matters: closing the device ends calls to fill, deleting the watch ends calls to
      // watch_removal, and only then may the state both point to be freed. The watch is found by
      // function and pointer together, so both must match the ones added.
      auto guard = sdl_guard::lock();
      SDL_CloseAudioDevice(state_->id);  // waits for SDL's audio thread to leave the callback
      SDL_DelEventWatch(watch_removal, state_.get());
    }
    mark_closed(state_->id);
    state_.reset();  // the Synth and the command receiver go here, on this thread
  }

  std::expected<void, std::string> start() override {
    SDL_PauseAudioDevice(state_->id, 0);
    return {};
  }

 private:
  std::unique_ptr<StreamState> state_;
};

}  // namespace

// --- 3. The subsystem, the default device, and opening a stream --------------------------------

SdlHost::SdlHost() {
  auto guard = sdl_guard::lock();
  // SDL counts the users of a subsystem, so the result is remembered: a failed start took no
  // count, and the destructor must not give one back.
  started_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlHost::~SdlHost() {
  if (!started_) return;
  auto guard = sdl_guard::lock();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::optional<OutputDevice> SdlHost::default_output_device() {
  // Forgets the previous answer first; default_output_config reports what this call finds, so this
  // one has to run before it.
  reported_.reset();
  if (!started_) return std::nullopt;
  auto guard = sdl_guard::lock();
  char* name = nullptr;
  SDL_AudioSpec spec{};
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0) {
    // The name is copied because SDL allocated it for the caller, who must free it.
    OutputDevice device{name ? name : ""};
    SDL_free(name);
    if (auto format = from_sdl(spec.format)) {
      reported_ = OutputConfig{static_cast<std::uint32_t>(std::max(spec.freq, 0)), spec.channels, *format};
    } else {
      // The device is still returned; the unknown format comes out as the error of
      // default_output_config.
      reported_ = std::unexpected("Unknown sample format " + std::to_string(spec.format));
    }
    return device;
  }
  // Outputs exist but the driver names no default: the device gets an empty name, and its
  // configuration is the fixed one below.
  if (SDL_GetNumAudioDevices(0) > 0) return OutputDevice{};
  return std::nullopt;
}

std::expected<OutputConfig, std::string> SdlHost::default_output_config(const OutputDevice&) {
  if (reported_) return *reported_;
  return OutputConfig{48000, 2, SampleFormat::F32};
}

std::expected<std::unique_ptr<OutputStream>, std::string> SdlHost::build_output_stream(const OutputDevice&,
                                                                                       const OutputConfig& config,
                                                                                       DataCallback data,
                                                                                       ErrorCallback error) {
  if (config.channels == 0) return std::unexpected(std::string("Invalid channel count 0"));
  if (config.sample_rate == 0) return std::unexpected(std::string("Invalid sample rate 0"));
  // SDL takes the rate as an int and the channels as one byte; unchecked, 300 channels would be
  // cast to 44.
  if (config.sample_rate > INT_MAX || config.channels > UCHAR_MAX) {
    return std::unexpected(std::string("Unsupported stream configuration"));
  }
  const std::optional<SDL_AudioFormat> format = to_sdl(config.format);
  if (!format) return std::unexpected("Unsupported sample format " + std::string(format_name(config.format)));

  // Held on the heap because SDL keeps this address: moving the pointer into SdlStream later
  // leaves the object where it is.
  auto state = std::make_unique<StreamState>(StreamState{std::move(data), std::move(error), 0});
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(config.sample_rate);
  want.format = *format;
  want.channels = static_cast<Uint8>(config.channels);
  want.samples = kAskedFrames;
  want.callback = fill;
  want.userdata = state.get();
  SDL_AudioSpec have{};
  // Taken after the state is made, so on a refusal it is released before the callbacks are
  // destroyed.
  auto guard = sdl_guard::lock();
  // The null name asks for the default device. Only the buffer size may differ from the request;
  // SDL converts the rest, so the callback's sample type and channel count stay right.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id == 0) return std::unexpected(sdl_text());
  // Set before the watch is added, because the watch can run on another thread at once and
  // compares against it.
  state->id = id;
  SDL_AddEventWatch(watch_removal, state.get());
  set_granted(GrantedOutput{static_cast<std::uint32_t>(have.freq), have.channels, config.format, have.samples, id, true});
  return std::make_unique<SdlStream>(std::move(state));
}

std::optional<GrantedOutput> granted_output() {
  std::lock_guard lock(g_granted_mutex);
  return g_granted;
}

}  // namespace playback::audio
