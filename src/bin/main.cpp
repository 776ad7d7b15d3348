#include <cstdio>

#include "native/shim/url_handler.h"
#include "runtime/desktop.h"

namespace bin {

std::expected<void, std::string> main(int argc, const char* const* argv) { return runtime::run_desktop(argc, argv); }

}  // namespace bin

int main(int argc, char** argv) {
  // A "varnok://" link for an editor that is already running goes to it, and
  // this launch ends there.
  if (native::hand_off_url_arguments(argc, argv)) return 0;
  std::expected<void, std::string> result = bin::main(argc, argv);
  if (!result) {
    std::fprintf(stderr, "Error: %s\n", result.error().c_str());
    return 1;
  }
  return 0;
}
