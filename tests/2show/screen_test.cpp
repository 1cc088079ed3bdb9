// 2show on vgaterm's headless screen: each kind of GIF shot and compared with Pillow's reading
// of the same file, fitted the same way, as the DAC's six bits show it.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pack/gallery.h"
#include "pack/gifwriter.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path path;
  Scratch() {
    std::string t = (fs::temp_directory_path() / "twoshow-screen-XXXXXX").string();
    path = mkdtemp(t.data());
  }
  ~Scratch() { fs::remove_all(path); }
  std::string File(const std::string& name) const { return (path / name).string(); }
};

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ReadPng(const std::string& path, int& w, int& h, std::vector<std::uint8_t>& rgb) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return false;
  p.format = PNG_FORMAT_RGB;
  w = int(p.width);
  h = int(p.height);
  rgb.resize(PNG_IMAGE_SIZE(p));
  return png_image_finish_read(&p, nullptr, rgb.data(), 0, nullptr) != 0;
}

int Dac8(int v8) {
  int v = v8 >> 2;
  return (v << 2) | (v >> 4);
}

// Runs 2show on `gif` inside headless vgaterm with `script`; the exit code of vgaterm.
int RunOnScreen(const Scratch& dir, const std::string& gif, const std::string& script) {
  std::ofstream(dir.File("run.script")) << script;
  std::string cmd = "cd '" + dir.path.string() +
                    "' && env -u DISPLAY -u WAYLAND_DISPLAY '" VGATERM
                    "' --headless --timeout 30 --script run.script -- '" TWOSHOW "' /v '" +
                    gif + "' </dev/null >vgaterm.out 2>vgaterm.err";
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compares a shot with Pillow's frame `n` of the file; returns the largest difference.
int CompareWithPillow(const Scratch& dir, const std::string& gif, int n, const std::string& shot,
                      double& mean) {
  std::string want_path = dir.File("want.rgb");
  std::string cmd = std::string("/usr/bin/python3 ") + EXPECTED_FRAME + " '" + gif + "' '" +
                    want_path + "' " + std::to_string(n);
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::vector<std::uint8_t> want = ReadBytes(want_path), got;
  int w = 0, h = 0;
  EXPECT_TRUE(ReadPng(shot, w, h, got)) << shot;
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  if (want.size() != 320u * 200 * 3 || got.size() != want.size()) return 999;
  int worst = 0;
  double total = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    int d = std::abs(int(got[i]) - Dac8(want[i]));
    worst = std::max(worst, d);
    total += d;
  }
  mean = total / double(want.size());
  return worst;
}

struct Kind {
  const char* file;
  int tolerance;  // only where the palette had to be reduced
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.file; }

class OnScreen : public ::testing::TestWithParam<Kind> {};

TEST_P(OnScreen, ShotIsPillowsPicture) {
  Scratch dir;
  std::string gif = std::string(GIF_DIR) + "/" + GetParam().file;
  int code = RunOnScreen(dir, gif,
                         "mode 19 10\n"
                         "quiet 0.3 10\n"
                         "shot shot.png\n"
                         "key space\n"
                         "mode 3 10\n");
  ASSERT_EQ(code, 0) << std::string(ReadBytes(dir.File("vgaterm.err")).begin(),
                                    ReadBytes(dir.File("vgaterm.err")).end());
  double mean = 0;
  int worst = CompareWithPillow(dir, gif, 0, dir.File("shot.png"), mean);
  EXPECT_LE(worst, GetParam().tolerance);
  EXPECT_LT(mean, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Gallery, OnScreen,
                         ::testing::Values(Kind{"nimbus.gif", 0}, Kind{"tarkos.gif", 0},
                                           Kind{"willow.gif", 0}, Kind{"quarry.gif", 0},
                                           Kind{"harbor.gif", 0}, Kind{"gryphon.gif", 0},
                                           Kind{"pilgrim.gif", 0}, Kind{"corsair.gif", 8}),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// An animation with its first two frames held long enough to shoot each: the first, then the
// second drawn over it (the beam frames are restored away before the next).
TEST(OnScreenAnimated, FirstAndSecondFrames) {
  Scratch dir;
  pack::GifPicture beacon;
  for (const pack::GalleryPicture& g : pack::GalleryPictures())
    if (g.file == "beacon.gif") beacon = g.make();
  ASSERT_GT(beacon.frames.size(), 2u);
  beacon.frames[0].delay_cs = 400;
  beacon.frames[1].delay_cs = 400;
  std::string gif = dir.File("slow.gif"), error;
  ASSERT_TRUE(pack::WriteGif(gif, beacon, error)) << error;
  int code = RunOnScreen(dir, gif,
                         "mode 19 10\n"
                         "quiet 0.3 2.5\n"
                         "shot first.png\n"
                         "wait 4\n"
                         "quiet 0.3 2\n"
                         "shot second.png\n"
                         "key space\n"
                         "mode 3 10\n");
  ASSERT_EQ(code, 0);
  double mean = 0;
  EXPECT_EQ(CompareWithPillow(dir, gif, 0, dir.File("first.png"), mean), 0);
  EXPECT_EQ(CompareWithPillow(dir, gif, 1, dir.File("second.png"), mean), 0);
}

}  // namespace
