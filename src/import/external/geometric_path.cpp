#include "import/external/geometric_path.h"

#include "import/external/pipeline.h"

namespace import::external::detail {

ImportOutcome recognize_geometric(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                  const CancelFlag& cancel) {
  (void)cancel;
  auto result =
      finish_recognition(path, bytes, std::unexpected(std::string("The geometric reader is not built yet.")));
  if (result && result->chart.notation.source) result->chart.notation.source->recognition_engine = "geometric";
  return result;
}

}  // namespace import::external::detail
