// The program's command line: "--help", "--data-dir <folder>" and
// "--diagnostics <report.json>".
//
// Arguments are compared byte for byte with the option names, whole and
// case-sensitively (no "=" forms, no abbreviations); an argument that is not
// valid UTF-8 can therefore never be an option, and as an option's value it is
// kept as the bytes it was given.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace runtime {

// Exactly three lines, 100 bytes.
inline constexpr std::string_view kUsage =
    "Varnok \u2014 native chord chart editor\n"
    "--data-dir <folder>\n"
    "--diagnostics <report.json> (testing only)\n";

struct CommandLine {
  bool help = false;  // print the usage and stop; nothing else counts then
  std::filesystem::path data_dir;
  std::optional<std::filesystem::path> diagnostics;

  friend bool operator==(const CommandLine&, const CommandLine&) = default;
};

// Reads the arguments after the program name, left to right. "--help" ends
// the reading at once. "--data-dir" and "--diagnostics" take the next
// argument, whatever it is, and are ignored as the last argument; a later one
// replaces an earlier one. Anything else is ignored.
CommandLine read_command_line(std::span<const std::string_view> args, std::filesystem::path default_data_dir);

}  // namespace runtime
