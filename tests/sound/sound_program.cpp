// prog_sound BYTES CHUNK MODE [REPORT]: a program inside vgaterm that writes the bytes of the
// file BYTES as a sound stream, CHUNK bytes a write, on a pipe it sends to the device
// VGATERM_SOUND names. The bytes are the whole stream, header included, so they may be bad.
//   end      then closes the stream; exit 0
//   refused  then writes silence until a write fails: exit 3 when it is EPIPE (refused)
//   outlive  leaves vgaterm's process group: a child in a session of its own writes the bytes
//            and then silence for ever, and says "writing" in REPORT once it has begun and
//            "EPIPE" when a write fails so; the program itself exits 0 once the child writes
//   stay     as outlive, but the program then sleeps until it is ended
// Exit 1 for anything else that goes wrong.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/sound.h"

namespace {

int OpenStream() {
  const char* v = std::getenv(machine::sound::kVariable);
  if (!v) return -1;
  const int control = std::atoi(v);
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return -1;
  if (!machine::sound::SendMessage(control, machine::sound::kStream, p[0])) return -1;
  close(p[0]);
  return p[1];
}

// Writes all of `bytes` in pieces; the errno of a failed write, or 0.
int WritePieces(int fd, const std::string& bytes, std::size_t chunk) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(chunk, bytes.size() - at);
    const ssize_t w = write(fd, bytes.data() + at, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    at += static_cast<std::size_t>(w);
  }
  return 0;
}

void Say(const std::string& path, const char* word) {
  std::ofstream(path, std::ios::app) << word << "\n";
}

// Silence for ever; the errno of the write that fails.
int WriteSilence(int fd) {
  const std::string zeros(4096, '\0');
  for (;;) {
    if (const int err = WritePieces(fd, zeros, zeros.size())) return err;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 1;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t chunk = std::strtoul(argv[2], nullptr, 10);
  const std::string mode = argv[3];
  signal(SIGPIPE, SIG_IGN);
  if (mode == "outlive" || mode == "stay") {
    if (argc < 5) return 1;
    const std::string report = argv[4];
    int ready[2];
    if (pipe(ready) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();
      signal(SIGHUP, SIG_IGN);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0), dup2(null, 1), dup2(null, 2);
      const int fd = OpenStream();
      if (fd < 0 || WritePieces(fd, bytes, chunk) != 0) _exit(1);
      Say(report, "writing");
      close(ready[1]);
      Say(report, WriteSilence(fd) == EPIPE ? "EPIPE" : "another error");
      _exit(0);
    }
    close(ready[1]);
    char b;
    if (read(ready[0], &b, 1) < 0) return 1;
    if (mode == "stay") pause();
    return 0;
  }
  const int fd = OpenStream();
  if (fd < 0) return 1;
  if (const int err = WritePieces(fd, bytes, chunk)) return err == EPIPE ? 3 : 1;
  if (mode == "refused") return WriteSilence(fd) == EPIPE ? 3 : 1;
  return close(fd) == 0 ? 0 : 1;
}
