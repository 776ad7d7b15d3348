// The audio host of the program: SDL2's audio subsystem.
//
// An SdlHost starts SDL's audio subsystem on the thread that makes it
// ("varnok-audio") and stops it when destroyed, each under the lock it shares
// with the window loop. The default device is the driver's: its rate,
// channels and format come from SDL_GetDefaultAudioInfo, or, where the
// driver cannot say ("disk", "dummy", ALSA), they are 48 kHz stereo 32-bit
// float; a driver that lists no output device and names no default has none.
// Signed and unsigned 8-bit formats are reported as such (and refused by the
// engine); a 16- or 32-bit format of the other byte order is opened in this
// machine's order, which SDL converts.
//
// Streams open paused asking for 256-frame buffers (SDL's own default is about
// 46 ms); what the driver granted is kept for the diagnostics report. A start
// is SDL_PauseAudioDevice(dev, 0); a drop closes the device. An event watch
// that sees SDL_AUDIODEVICEREMOVED for the stream's device is its error
// callback ("device no longer available"); SDL reports no underruns, route
// changes or refused priority, so nothing else is ever reported.
#pragma once

#include <cstdint>
#include <optional>

#include "playback/audio/host.h"

namespace playback::audio {

class SdlHost final : public AudioHost {
 public:
  static constexpr std::uint16_t kAskedFrames = 256;

  SdlHost();
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  std::optional<OutputDevice> default_output_device() override;
  std::expected<OutputConfig, std::string> default_output_config(const OutputDevice& device) override;
  std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const OutputDevice& device,
                                                                                const OutputConfig& config,
                                                                                DataCallback data,
                                                                                ErrorCallback error) override;

 private:
  bool started_ = false;
  // What the driver said of its default device, when it could say.
  std::optional<std::expected<OutputConfig, std::string>> reported_;
};

// The output the driver last granted.
struct GrantedOutput {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  SampleFormat format = SampleFormat::F32;
  std::uint16_t buffer_frames = 0;
  std::uint32_t device_id = 0;  // SDL's id of the device
  bool open = false;            // the stream still exists
};

// None until a stream was opened in this process. Any thread.
std::optional<GrantedOutput> granted_output();

}  // namespace playback::audio
