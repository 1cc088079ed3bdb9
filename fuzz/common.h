// Pieces the fuzz targets share: how a finding is told, a scratch directory of their own for the
// whole run, and a file written into it from the fuzzer's bytes. The current directory is left
// alone, so libFuzzer's relative corpus and artifact paths keep working.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

// A fresh directory under the temporary directory, removed with everything in it when the
// process exits normally. Never freed: the exit handler still needs it.
inline const std::string& ScratchDir() {
  static const std::string* const dir = [] {
    auto* d = new std::string(
        (std::filesystem::temp_directory_path() / "galvero-fuzz-XXXXXX").string());
    if (mkdtemp(d->data()) == nullptr) {
      std::perror("fuzz scratch directory");
      std::abort();
    }
    return d;
  }();
  static const bool cleanup = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(*dir, ec);
  }) == 0;
  (void)cleanup;
  return *dir;
}

// A finding: what is wrong, after the target's name, on standard error; then an abort, so that
// libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// The path of `name` in the scratch directory.
inline std::string ScratchPath(const char* name) { return ScratchDir() + "/" + name; }

// Writes the bytes to `path`, replacing what was there; aborts when it cannot (a full disk is
// not a finding of the target).
inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || (size != 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

}  // namespace fuzzing
