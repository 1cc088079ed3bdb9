// What the terminal can show: the queries sent at start, its answers read back with a timeout.
#include "pc/terminal/termout.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "pc/terminal/sequences.h"

namespace vgaterm::term {
namespace {

// CSI parameters: up to 8 numbers, the rest ignored.
struct CsiParams {
  int v[8] = {};
  int count = 0;
};

}  // namespace

bool ParseGraphics(std::string_view name, Graphics& out) {
  if (name == "kitty") out = Graphics::kKitty;
  else if (name == "sixel") out = Graphics::kSixel;
  else if (name == "blocks") out = Graphics::kBlocks;
  else return false;
  return true;
}

const char* GraphicsName(Graphics g) {
  switch (g) {
    case Graphics::kKitty: return "kitty";
    case Graphics::kSixel: return "sixel";
    case Graphics::kBlocks: return "blocks";
  }
  return "blocks";
}

const char kQueries[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics: answers with i=31
    "\x1b[?2026$p"                                // DECRQM: synchronized output
    "\x1b[c";                                     // DA1

Replies ParseReplies(std::string_view in) {
  Replies r;
  for (std::size_t i = 0; i + 2 < in.size(); ++i) {
    if (in[i] != kEsc) continue;
    if (in[i + 1] == '_' && in[i + 2] == 'G') {
      const std::size_t end = in.find("\x1b\\", i + 3);
      if (end == std::string_view::npos) break;
      const std::string_view body = in.substr(i + 3, end - i - 3);
      if (body.find("i=31") != std::string_view::npos) r.kitty = true;
      i = end + 1;
      continue;
    }
    if (in[i + 1] != '[' || in[i + 2] != '?') continue;
    CsiParams p;
    std::size_t j = i + 3;
    bool dollar = false;
    for (; j < in.size(); ++j) {
      const char c = in[j];
      if (c >= '0' && c <= '9') {
        if (p.count == 0) p.count = 1;
        if (p.count <= 8) p.v[p.count - 1] = std::min(p.v[p.count - 1] * 10 + (c - '0'), 99999);
      } else if (c == ';') {
        p.count = p.count == 0 ? 2 : p.count + 1;
      } else if (c == '$') {
        dollar = true;
      } else {
        break;
      }
    }
    if (j >= in.size()) break;
    if (in[j] == 'c' && !dollar) {
      r.da1 = true;
      for (int k = 1; k < std::min(p.count, 8); ++k) r.sixel |= p.v[k] == 4;
    } else if (in[j] == 'y' && dollar && p.v[0] == 2026) {
      // 1 set, 2 reset, 3 permanently set; 0 unknown and 4 permanently reset mean no.
      r.sync = p.v[1] >= 1 && p.v[1] <= 3;
    }
    i = j;
  }
  return r;
}

Caps Detect(int in_fd, int out_fd, std::chrono::milliseconds timeout, std::string& read_bytes) {
  Caps caps;
  const char* ct = std::getenv("COLORTERM");
  caps.truecolor = ct && (std::strcmp(ct, "truecolor") == 0 || std::strcmp(ct, "24bit") == 0);
  const auto deadline = Clock::now() + timeout;
  std::string_view q(kQueries);
  while (!q.empty()) {
    const ssize_t n = write(out_fd, q.data(), q.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return caps;
    q.remove_prefix(static_cast<std::size_t>(n));
  }
  const std::size_t start = read_bytes.size();
  Replies r;
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{in_fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[512];
    const ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    read_bytes.append(buf, static_cast<std::size_t>(n));
    r = ParseReplies(std::string_view(read_bytes).substr(start));
    if (r.da1) break;
  }
  caps.graphics = r.kitty ? Graphics::kKitty : r.sixel ? Graphics::kSixel : Graphics::kBlocks;
  caps.sync = r.sync;
  return caps;
}

}  // namespace vgaterm::term
