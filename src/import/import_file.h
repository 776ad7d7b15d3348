// One file on disk to one chart: the reader is chosen by the file's
// extension, the file is read whole under the cap of its format, and the
// reader's chart is normalised with each warning kept once. Nothing is
// written. Runs on the import worker.
//
//   extension            reader                                cap
//   musicxml, xml        MusicXML                              64 MiB
//   mxl                  compressed MusicXML                   64 MiB
//   mid, midi            Standard MIDI File                    64 MiB
//   json, quillet        chart file                            96 MiB
//   mscz, mscx           conversion by MuseScore               64 MiB
//   pdf and images       recognition by outside programs       64 MiB
//   sib                  refused with advice to export MusicXML
//   anything else        refused as unsupported
//
// Refusals by extension come before the file is opened. A format whose
// reader is not part of the program yet fails with a message saying so.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_result.h"
#include "import/recognition_engine.h"

namespace import {

inline constexpr std::string_view kSibeliusAdvice =
    "Open the .sib file in Sibelius and choose File \u2192 Export \u2192 MusicXML (.musicxml or .mxl), then drag "
    "that file into Varnok.";
inline constexpr std::string_view kUnsupportedFormat =
    "Unsupported format. Use MusicXML, MIDI, MuseScore or a Varnok chart.";

// "Import canceled." when the flag is set at entry (the file is not touched)
// or once the reader has returned; otherwise the normalised chart and its
// warnings, or the first message of the refusal, read, reader or
// normalisation, unchanged.
ImportOutcome import_file(const std::filesystem::path& path, RecognitionEngine engine, const CancelFlag& cancel);

namespace detail {
// Keeps each warning where it first occurs.
void remove_repeated(std::vector<std::string>& warnings);
}  // namespace detail

}  // namespace import
