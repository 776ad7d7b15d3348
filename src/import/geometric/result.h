// The geometric reader's "result.json" turned into a chart, and the test of
// whether the user has edited a stored geometric transcription.
//
// The file is trusted no further than checked: every hypothesis that does not
// become notation becomes a review note on its bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "import/import_result.h"
#include "json/value.h"
#include "model/chart.h"

namespace import::geometric {

inline constexpr std::size_t kMaxReviewNotes = 120;
inline constexpr std::size_t kMaxReviewChars = 1000;
inline constexpr std::size_t kMaxBars = 512;
inline constexpr std::size_t kMaxTitleChars = 200;

inline constexpr std::string_view kUnsupportedVersion = "Unsupported geometry result version.";
inline constexpr std::string_view kMissingPages = "Missing geometry pages.";
inline constexpr std::string_view kMissingStaves = "Missing staves.";
inline constexpr std::string_view kMissingMeasures = "Missing measures.";
inline constexpr std::string_view kMissingEvents = "Missing events.";
inline constexpr std::string_view kTooManyMeasures = "Result exceeds the measure limit. Original retained.";

inline constexpr std::string_view kExperimentalNote =
    "Experimental geometry recognition. Check chords, voices and structure against the original.";
inline constexpr std::string_view kUnresolvedContext =
    "Unresolved musical context. Hypotheses retained without assigning pitches.";
inline constexpr std::string_view kUnresolvedGrouping =
    "Unresolved system and staff grouping. Page hypotheses retain simultaneous voices.";
inline constexpr std::string_view kUnsupportedOnset = "Unsupported onset. Event retained in hypotheses.";
inline constexpr std::string_view kUnsupportedSubdivision = "Unsupported subdivision. Event retained in hypotheses.";
inline constexpr std::string_view kInvalidMidi = "Invalid MIDI pitch.";
inline constexpr std::string_view kNoNativeNotation = "Symbol has no native notation.";
inline constexpr std::string_view kNavigationNote =
    "Navigation symbol detected. Check its repeat or ending against the original.";
inline constexpr std::string_view kNoResolvedMeasures = "No resolved measures. Original and diagnostics retained.";
inline constexpr std::string_view kExperimentalWarning =
    "Experimental geometry recognition. Full hypotheses and context retained for review.";

// The parsed "result.json" as a chart with its single warning, or one message.
ImportOutcome chart_from_geometry(const json::Value& result, std::string_view title);

// Whether the user has changed a stored geometric chart since it was read.
// Never fails: a stored result that cannot be read counts as edited.
bool transcription_edited(const model::Chart& chart);
// Whether the bar differs from the untouched "N.C." placeholder bar.
bool bar_edited(const model::Bar& bar);

// At most 120 notes per bar, each cut to 1,000 characters, no duplicates.
void add_review_note(model::Bar& bar, std::string_view text);
// The index of `letter` in "CDEFGAB".
std::optional<int> letter_step(char letter);
// After any leading "#" and "b": a signed 16-bit decimal integer and nothing else.
std::optional<std::int16_t> parse_octave(std::string_view rest);

}  // namespace import::geometric
