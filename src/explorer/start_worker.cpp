/*
 * Runs worker_main on a new thread, which takes over the ends.
 */
#include "explorer/explorer.h"
#include "explorer/worker.h"

namespace explorer {

std::expected<std::thread, std::string> start_worker(WorkerEnds ends) { return start_thread(worker_main, std::move(ends)); }

}  // namespace explorer
