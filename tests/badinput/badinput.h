// The bad-input cases' shared fixture: a pack written by make_pack.py in a scratch folder, and
// galvero (or another program) run there in headless vgaterm.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/proc.h"
#include "tests/support/pty.h"
#include "tests/support/vgaterm.h"

namespace badinput {

namespace fs = std::filesystem;

using support::Descendants;
using support::Ended;
using support::Exists;
using support::FindBelow;
using support::ReadFile;
using support::StatField;
using support::WaitUntil;
using support::WriteFile;

constexpr char kToMainMenu[] = "mode 19\nkey esc\nquiet 1\n";
constexpr char kEnd[] = "key 5 esc\n";
constexpr char kToArtWindow[] = "key 1\nquiet 1\nkey 1\nquiet 1\n";
constexpr char kArtAndBack[] = "key 1\nquiet 1\nkey 1\nquiet 1\nkey esc\nquiet 1\nkey 3\nquiet 1\n";
// The companion's six pages; the 5 of kEnd then ends vorn and, left over, the program. The
// pages' keys go once vorn shows its first page (text mode, then a still screen), so a busy
// machine cannot make the script run ahead of the program.
constexpr char kCompanion[] =
    "key 4\nmode 3\nquiet 2\nkey space space space space space\nquiet 1\n";
constexpr int kNobody = 65534;

struct RunOptions {
  std::vector<std::string> env;   // added to the environment
  std::vector<std::string> drop;  // names taken out of it
  int uid = -1;
  std::string bin;  // vgaterm, galvero and doscmd from here, not from the build
  std::vector<std::string> options;  // more of vgaterm's options
};

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override {
    pack_ = dir_ / "pack";
    out_ = dir_ / "out";
    fs::create_directory(out_);
    // Readable for the unprivileged runs; their screens are saved in out/.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::permissions(out_, fs::perms::all);
    programs_ = dir_ / "programs";
    const support::Result made =
        support::Run({.argv = {PYTHON3_EXE, MAKE_PACK_PY, pack_, programs_, VORN_EXE}});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  std::string P(const std::string& rel) const { return pack_ + "/" + rel; }
  // The real program in place of its stand-in, for what the pack's DOS program runs as.
  void UseReal(const std::string& name, const std::string& exe) const {
    fs::remove(programs_ + "/" + name);
    fs::create_symlink(exe, programs_ + "/" + name);
  }
  std::string O(const std::string& name) const { return out_ + "/" + name; }
  // A script line that saves the text screen in out/.
  std::string Dump(const std::string& name) const { return "text " + O(name) + "\n"; }

  // galvero (or `program`) in headless vgaterm in the pack, in a process group of its own; its
  // standard error goes to out/err.txt.
  support::Command Vgaterm(const std::string& script, const RunOptions& o,
                           std::vector<std::string> program = {GALVERO_EXE}) {
    support::Headless h;
    h.vgaterm = o.bin.empty() ? VGATERM_EXE : o.bin + "/vgaterm";
    h.program = o.bin.empty() ? program : std::vector<std::string>{o.bin + "/galvero"};
    h.script = script;
    h.script_file = O("script.txt");
    h.text = O("last.txt");
    h.timeout_s = 25;
    h.options = o.options;
    h.run.cwd = pack_;
    h.run.env = o.env;
    h.run.unset = o.drop;
    bool has_comspec = false, has_audio = false;
    for (const std::string& d : o.drop) has_comspec |= d == "COMSPEC";
    for (const std::string& e : o.env) {
      has_comspec |= e.rfind("COMSPEC=", 0) == 0;
      has_audio |= e.rfind("SDL_AUDIODRIVER=", 0) == 0;
    }
    if (!has_comspec) {
      h.run.env.push_back("COMSPEC=" +
                          (o.bin.empty() ? std::string(DOSCMD_EXE) : o.bin + "/doscmd"));
    }
    h.run.env.push_back("DOSCMD_PROGRAMS=" + programs_);
    if (!has_audio) h.run.env.push_back("SDL_AUDIODRIVER=dummy");
    h.run.quiet = true;
    h.run.err_file = O("err.txt");
    h.run.uid = o.uid;
    h.run.own_group = true;
    return support::HeadlessCommand(h);
  }

  int Run(const std::string& script, const RunOptions& o = {},
          std::vector<std::string> program = {GALVERO_EXE}) {
    support::Process vgaterm(Vgaterm(script, o, program));
    return vgaterm.Wait(60000).exit_code;
  }

  std::string Err() const { return ReadFile(O("err.txt")); }

  // The saved text screen as 25 rows without their trailing blanks.
  std::vector<std::string> Rows(const std::string& name) const {
    return support::Rows(ReadFile(O(name)));
  }

  bool AnyRowStartsWith(const std::string& name, const std::string& prefix) const {
    for (const std::string& row : Rows(name)) {
      if (row.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  // Nothing of a run is left over: the scratch file is gone, the info viewer has its name.
  void ExpectPackWhole() const {
    EXPECT_FALSE(Exists(P("ansi/temp")));
    EXPECT_FALSE(Exists(P("temp")));
    EXPECT_TRUE(Exists(P("vornapp/VORN.VRN")));
    EXPECT_FALSE(Exists(P("vornapp/VORN.EXE")));
  }

  // A run after an interrupted one: the art viewer and the info viewer through, out with 5.
  void ExpectNextRunMends() {
    std::string script = kToMainMenu;
    script += kArtAndBack;
    script += kCompanion;
    script += kEnd;
    ASSERT_EQ(Run(script), 0) << Err();
    ExpectPackWhole();
  }

  support::ScratchDir dir_{"badinput"};
  std::string pack_, out_, programs_;  // programs_: what the pack's DOS programs run as
};

}  // namespace badinput
