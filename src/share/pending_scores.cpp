#include "share/pending_scores.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace share {
namespace {

struct PendingScoreIds {
  std::mutex mutex;
  std::deque<std::string> ids;
};

struct RepaintContext {
  std::mutex mutex;
  std::function<void()> request_repaint;
};

// Never destroyed: the URL listener may still deliver while the process exits.
PendingScoreIds& pending_ids() {
  static auto* queue = new PendingScoreIds;
  return *queue;
}

RepaintContext& repaint_context() {
  static auto* context = new RepaintContext;
  return *context;
}

void queue_id(std::string_view id) {
  auto& queue = pending_ids();
  std::lock_guard queue_lock(queue.mutex);
  if (queue.ids.size() < kMaxPendingScoreIds) queue.ids.emplace_back(id);
  // Lock order: queue, then context.
  auto& context = repaint_context();
  std::lock_guard context_lock(context.mutex);
  if (context.request_repaint) context.request_repaint();
}

}  // namespace

bool is_link_id(std::string_view text) {
  if (text.size() != 32) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::optional<std::string> take_pending_score_id() {
  auto& queue = pending_ids();
  std::lock_guard lock(queue.mutex);
  if (queue.ids.empty()) return std::nullopt;
  std::string id = std::move(queue.ids.front());
  queue.ids.pop_front();
  return id;
}

void store_repaint_context(std::function<void()> request_repaint) {
  std::function<void()> previous;
  {
    auto& context = repaint_context();
    std::lock_guard lock(context.mutex);
    previous = std::exchange(context.request_repaint, std::move(request_repaint));
  }
  // The earlier context is dropped outside the lock.
}

}  // namespace share

extern "C" void varnok_receive_url(const char* url) {
  if (url == nullptr) return;
  // An accepted URL is pure ASCII of a fixed length, so these two checks also
  // refuse every text that is not UTF-8.
  const std::string_view text(url, std::strlen(url));
  if (!text.starts_with(share::kScoreUrlPrefix)) return;
  const std::string_view id = text.substr(share::kScoreUrlPrefix.size());
  if (!share::is_link_id(id)) return;
  share::queue_id(id);
}
