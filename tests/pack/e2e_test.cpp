// The whole demo pack run through galvero on headless vgaterm, as a newcomer would try it.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/pack/every_entry.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoPackEndToEnd, EveryEntryAndOutThroughFive) {
  support::ScratchDir scratch("packtest");
  fs::copy(DEMO_PACK_DIR, scratch / "pack", fs::copy_options::recursive);
  packwalk::WalkEveryEntry({.vgaterm = VGATERM_EXE,
                            .program = {GALVERO_EXE},
                            .pack = scratch / "pack",
                            .out = scratch / "out"});
}

}  // namespace
