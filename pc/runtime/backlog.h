// What waits for the program to read: the keys typed and the console's replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace vgaterm {

// Keys and console replies waiting for the program, in items as they came (a key, what one
// read of the terminal gave, one write's replies), written in that order. At most kMax bytes
// wait: past it whole items are dropped, the oldest reply first, and a key only when keys
// alone pass the bound (the oldest, never the newest); never the item partly written, so a
// program that never reads cannot grow vgaterm, and what it reads later is never half a key
// or a reply. Replies are never worth a key: the keys are what the user typed.
class InputBacklog {
 public:
  static constexpr std::size_t kMax = 64 * 1024;

  // An item longer than kMax keeps only its last kMax bytes.
  void PushKeys(std::string_view item) { Push(item, keys_); }
  void PushReply(std::string_view item) { Push(item, replies_); }
  bool empty() const { return keys_.empty() && replies_.empty(); }
  std::size_t size() const { return bytes_; }
  // The unwritten rest of the oldest item.
  std::string_view front() const {
    return std::string_view((OldestIsKey() ? keys_ : replies_).front().bytes)
        .substr(front_written_);
  }
  // `n` bytes of front() were written.
  void Written(std::size_t n);
  void clear();

 private:
  struct Item {
    std::string bytes;
    std::uint64_t order;  // when it came
  };
  using Queue = std::deque<Item>;

  void Push(std::string_view item, Queue& queue);
  // Whether the oldest item is a key (else a reply).
  bool OldestIsKey() const {
    return !keys_.empty() && (replies_.empty() || keys_.front().order < replies_.front().order);
  }
  // Drops the oldest item of `queue` that is not begun, and not its newest unless
  // `newest_too`; false when there is none.
  bool DropOldest(Queue& queue, bool newest_too);

  Queue keys_, replies_;
  std::uint64_t next_order_ = 0;
  std::size_t front_written_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace vgaterm
