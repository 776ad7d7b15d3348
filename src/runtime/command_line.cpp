/*
 * Walks the arguments once, each recognised option overwriting its field in a result that starts
 * from the default data folder.
 */
#include "runtime/command_line.h"

#include <utility>

namespace runtime {

CommandLine read_command_line(std::span<const std::string_view> args, std::filesystem::path default_data_dir) {
  CommandLine line;
  line.data_dir = std::move(default_data_dir);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--help") {
      line.help = true;
      return line;
    }
    if (arg == "--data-dir" && has_value) {
      // The increment consumes the value, so "--data-dir --help" names a folder called "--help"
      // and prints no usage.
      line.data_dir = std::filesystem::path(std::string(args[++i]));
    } else if (arg == "--diagnostics" && has_value) {
      line.diagnostics = std::filesystem::path(std::string(args[++i]));
    }
  }
  return line;
}

}  // namespace runtime
