// Opening the output stream, and its error callback.
//
// open_output asks the host for the default output device and its default
// configuration, refuses sample types without a render callback, builds the
// synthesizer for the device's rate and builds the stream, paused, with the
// render callback of the device's sample type (owning the Synth, the command
// receiver and the channel count) and report_stream_error (owning the status
// sender). Every failure is one line of Spanish text; what it was given is
// dropped with the failed attempt, so the Player's next command finds the
// command channel closed.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "channel/channel.h"
#include "playback/audio/host.h"
#include "playback/transport.h"

namespace playback::audio {

std::expected<std::unique_ptr<OutputStream>, std::string> open_output(AudioHost& host,
                                                                       std::shared_ptr<PlaybackOptions> options,
                                                                       CommandReceiver commands,
                                                                       channel::Sender<std::string> status);

// The stream's error callback: route changes, refused real-time scheduling
// and underruns or overruns are dropped; every other error becomes "Error de
// salida de audio · {}" and is tried once on the one-slot status channel, so
// of two errors before the Player reads, only the first arrives. It never
// waits for room and never stops the stream.
void report_stream_error(channel::Sender<std::string>& status, const StreamError& error);

}  // namespace playback::audio
