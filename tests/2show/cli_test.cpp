// 2show as a process: its usage and its one-line refusals, which need no screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs 2show in `dir` with the arguments (already quoted), outside any console.
Outcome TwoShow(const std::filesystem::path& dir, const std::string& args) {
  std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
  std::string cmd = "cd '" + dir.string() + "' && env -u VGATERM '" TWOSHOW "' " + args +
                    " </dev/null >'" + out + "' 2>'" + err + "'";
  int status = std::system(cmd.c_str());
  Outcome r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

TEST(TwoShow, UsageAndBadFiles) {
  std::string t = (std::filesystem::temp_directory_path() / "twoshow-XXXXXX").string();
  std::filesystem::path dir = mkdtemp(t.data());
  std::ofstream(dir / "notes.gif") << "these are not pictures\n";
  std::string good = Slurp(std::string(GIF_DIR) + "/nimbus.gif");
  std::ofstream(dir / "CUT.GIF", std::ios::binary) << good.substr(0, good.size() / 3);

  const std::string usage = "usage: 2show /v FILE.gif\n";
  struct Case {
    std::string args, err;
  };
  const Case cases[] = {
      {"", usage},
      {"/v", usage},
      {"/x nimbus.gif", usage},
      {"nimbus.gif", usage},
      {"/v a.gif b.gif", usage},
      {"/v missing.gif", "2show: missing.gif: No such file or directory\n"},
      {"/v notes.gif", "2show: notes.gif: not a GIF file\n"},
      {"/V cut.gif", "2show: cut.gif: cut short\n"},  // found without regard to case, as DOS does
      {"/v .", "2show: .: not a GIF file\n"},
  };
  for (const Case& c : cases) {
    Outcome r = TwoShow(dir, c.args);
    EXPECT_EQ(r.code, 1) << "2show " << c.args;
    EXPECT_EQ(r.err, c.err) << "2show " << c.args;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
