#include "import/queue/recognition.h"

namespace import::queue {

void recognize_batch_queue(const std::vector<std::filesystem::path>& queue, const CancelFlag& cancel,
                           const Emit& emit) {
  (void)queue;
  (void)cancel;
  (void)emit;
}

}  // namespace import::queue
