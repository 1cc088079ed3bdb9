#include "machine/sound.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace machine::sound {

namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

}  // namespace

std::string Header(std::uint32_t rate, std::uint32_t channels) {
  std::string out(kMagic, kMagicLength);
  PutU32(out, rate);
  PutU32(out, channels);
  return out;
}

bool SendMessage(int control, char letter, int fd) {
  iovec iov{&letter, 1};
  alignas(cmsghdr) char cbuf[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  if (fd >= 0) {
    m.msg_control = cbuf;
    m.msg_controllen = sizeof cbuf;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  }
  ssize_t r;
  do {
    r = sendmsg(control, &m, MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return r == 1;
}

}  // namespace machine::sound
