#include "pc/runtime/backlog.h"

namespace vgaterm {

void InputBacklog::Push(std::string_view item, Queue& queue) {
  if (item.size() > kMax) item.remove_prefix(item.size() - kMax);
  if (item.empty()) return;
  queue.push_back({std::string(item), next_order_++});
  bytes_ += item.size();
  while (bytes_ > kMax) {
    if (DropOldest(replies_, /*newest_too=*/true)) continue;
    if (!DropOldest(keys_, /*newest_too=*/false)) break;
  }
}

bool InputBacklog::DropOldest(Queue& queue, bool newest_too) {
  const bool holds_oldest = (&queue == &keys_) == OldestIsKey();
  const std::size_t at = front_written_ > 0 && holds_oldest ? 1 : 0;
  if (at >= queue.size() || (!newest_too && at + 1 == queue.size())) return false;
  bytes_ -= queue[at].bytes.size();
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
  return true;
}

void InputBacklog::Written(std::size_t n) {
  Queue& queue = OldestIsKey() ? keys_ : replies_;
  front_written_ += n;
  bytes_ -= n;
  if (front_written_ == queue.front().bytes.size()) {
    queue.pop_front();
    front_written_ = 0;
  }
}

void InputBacklog::clear() {
  keys_.clear();
  replies_.clear();
  front_written_ = 0;
  bytes_ = 0;
}

}  // namespace vgaterm
