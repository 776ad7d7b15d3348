// Showing a chart's imported source document in the application the desktop
// associates with it: a private temporary copy handed to xdg-open.
//
// xdg-open may stay in the foreground until the viewer closes, so its exit
// is waited for on a short-lived thread that sends the outcome over a
// channel; the editor takes it in a later frame.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "channel/channel.h"
#include "notation/score_settings.h"
#include "score_view/score_edit.h"

namespace app_score {

inline constexpr std::string_view kNoSavedOriginal = "No saved original.";
inline constexpr std::string_view kCouldNotOpenOriginal = "Could not open the original.";

// A copy being shown: the outcome arrives once, success or the message.
struct OriginalOpening {
  std::shared_ptr<const score_view::TemporaryFile> file;
  channel::Receiver<std::expected<void, std::string>> done;
};

// Writes the source's bytes to "varnok-original-XXXXXX.<extension>" in the
// system temporary folder (created exclusively, mode 0600) and starts
// `opener` (found on PATH) on it. The message of the first failure, with the
// file already deleted.
std::expected<OriginalOpening, std::string> start_opening(const notation::ScoreSource& source,
                                                          const char* opener = "xdg-open");

}  // namespace app_score
