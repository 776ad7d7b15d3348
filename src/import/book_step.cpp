#include "import/book_step.h"

#include <system_error>

#include "storage/store.h"

namespace import {
namespace {

std::filesystem::path splitter_interpreter() {
  return storage::Store::default_dir() / "Import" / "printed-venv" / "bin" / "python";
}

}  // namespace

BookStep run_book_step(const std::filesystem::path& pdf, std::span<const std::uint8_t> bytes,
                       const std::filesystem::path& destination, const ImportOptions& options,
                       const CancelFlag& cancel) {
  (void)pdf;
  (void)bytes;
  (void)destination;
  (void)cancel;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(splitter_interpreter(), ec)) {
    if (options.split_book) return {BookStep::Failed{std::string(kSplitterMissing)}};
    return {BookStep::NotABook{}};
  }
  // Running the splitter needs the outside-program runner, which the program
  // does not have yet: the PDF is queued whole and says why.
  return {BookStep::Failed{"PDF book splitting is not built yet."}};
}

}  // namespace import
