#include "pc/runtime/link.h"

#include "machine/keys.h"

namespace vgaterm {

std::size_t Link::Interpret(bool paced) {
  const std::size_t n =
      console_.Write(buf_.data() + pending_pos_, pending_len_ - pending_pos_, paced);
  pending_pos_ += n;
  const std::string reply = console_.TakeReply();
  if (!reply.empty() && !ended_) input_.PushReply(reply);
  if (paced && console_.stopped_at_frame()) {
    held_ = true;
    release_at_ = NextTick(Clock::now());
  }
  return n;
}

void Link::SendKeys(std::string_view keys, const std::function<void()>& at_break) {
  if (ended_) return;
  // Whole keys: a 0 and the scan code after it are one, so Ctrl+2's 0 and 3 is no Ctrl-Break.
  std::size_t from = 0;
  for (std::size_t i = 0; i < keys.size(); i += keys[i] == '\0' ? 2 : 1) {
    if (static_cast<std::uint8_t>(keys[i]) != machine::kBreakCode) continue;
    input_.PushKeys(keys.substr(from, i - from));
    at_break();
    from = i + 1;
  }
  if (from < keys.size()) input_.PushKeys(keys.substr(from));
}

}  // namespace vgaterm
