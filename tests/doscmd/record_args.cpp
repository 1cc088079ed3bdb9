// A stand-in program for the interpreter tests: writes the name it was started by (argv[0]),
// then each of its arguments, on a line of the file named by RECORD_FILE, then whether the
// descriptor named by RECORD_PROBE_FD is open in it (the interpreter must not pass its
// caller's hand-back descriptor on).
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* file = std::getenv("RECORD_FILE");
  if (file == nullptr) return 2;
  std::FILE* f = std::fopen(file, "w");
  if (f == nullptr) return 2;
  for (int i = 0; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  if (const char* probe = std::getenv("RECORD_PROBE_FD")) {
    std::fprintf(f, "#probe %s\n", fcntl(std::atoi(probe), F_GETFD) == -1 ? "closed" : "open");
  }
  return std::fclose(f) == 0 ? 0 : 2;
}
