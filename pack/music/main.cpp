// mkmodules OUTDIR: writes the demo pack's nine music modules into OUTDIR.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "pack/music/compose.h"
#include "posix/posix.h"

namespace {

constexpr char kUsage[] = "usage: mkmodules OUTDIR\n";

constexpr char kHelp[] =
    "Writes the demo pack's nine music modules (MOD, S3M, MTM) into OUTDIR, made when missing.\n"
    "  --help     this text\n"
    "  --version  the version\n";


}  // namespace

int main(int argc, char** argv) {
  if (const int code = posix::ToolArguments(argc, argv, "mkmodules", kUsage, kHelp, 1, 1);
      code >= 0) {
    return code;
  }
  try {
    std::error_code ec;
    std::filesystem::create_directories(argv[1], ec);
    if (ec) {
      std::fprintf(stderr, "mkmodules: %s: %s\n", argv[1], ec.message().c_str());
      return 1;
    }
    for (const music::ModuleFile& file : music::DemoModules()) {
      std::string path = std::string(argv[1]) + "/" + file.name;
      std::string scratch = path + ".part";
      // Written under a scratch name and renamed, so a failed run leaves no half file.
      std::FILE* f = std::fopen(scratch.c_str(), "wb");
      bool ok = f != nullptr && std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) ==
                                    file.bytes.size();
      int err = errno;
      if (f != nullptr && std::fclose(f) != 0 && ok) ok = false, err = errno;
      if (ok && std::rename(scratch.c_str(), path.c_str()) != 0) ok = false, err = errno;
      if (!ok) {
        std::remove(scratch.c_str());
        std::fprintf(stderr, "mkmodules: %s: %s\n", path.c_str(), std::strerror(err));
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkmodules: %s\n", e.what());
    return 1;
  }
  return 0;
}
