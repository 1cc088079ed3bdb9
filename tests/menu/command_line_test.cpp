// galvero's command line: the user's copy of the demo pack, and the pack folder it runs on.
#include "menu/command_line.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

class DemoCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("installed/vornuse.cfg", "16\r\n22050\r\n");
    dir_.Write("installed/ansi/art.ans", "art");
    // As a package installs it: nobody may write it.
    for (const char* p : {"installed/vornuse.cfg", "installed/ansi/art.ans"}) {
      fs::permissions(dir_ / p, fs::perms::owner_read | fs::perms::group_read);
    }
  }
  bool Prepare() { return PrepareDemoCopy(dir_ / "installed", copy_, note_, error_); }
  void InstallNewer() {
    fs::permissions(dir_ / "installed/ansi/art.ans", fs::perms::owner_write, fs::perm_options::add);
    dir_.Write("installed/ansi/art.ans", "new art");
    dir_.Write("installed/ansi/more.ans", "more");
  }
  // What lies beside the copy: the copy and its record, nothing half made.
  std::vector<std::string> Beside() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "data/galvero")) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  support::ScratchDir dir_{"democopy"};
  std::string copy_ = dir_ / "data/galvero/demo-pack", note_, error_;
};

TEST_F(DemoCopy, IsMadeOnFirstUseWritableAndThenLeftAlone) {
  ASSERT_TRUE(Prepare()) << error_;
  EXPECT_EQ(note_, "");
  EXPECT_EQ(dir_.Read("data/galvero/demo-pack/ansi/art.ans"), "art");
  EXPECT_EQ(Beside(), (std::vector<std::string>{"demo-pack", "demo-pack.manifest"}));
  // The art viewer writes its scratch file in the copy.
  EXPECT_EQ(::access((copy_ + "/ansi").c_str(), W_OK), 0);
  EXPECT_EQ(::access((copy_ + "/vornuse.cfg").c_str(), W_OK), 0);

  struct stat first, again;
  ASSERT_EQ(::stat((copy_ + "/ansi/art.ans").c_str(), &first), 0);
  ASSERT_TRUE(Prepare()) << error_;
  ASSERT_EQ(::stat((copy_ + "/ansi/art.ans").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, first.st_ino) << "an up-to-date copy is not made again";
}

TEST_F(DemoCopy, NewerInstalledReplacesAnUnchangedCopyAndKeepsAChangedOne) {
  ASSERT_TRUE(Prepare()) << error_;
  InstallNewer();
  ASSERT_TRUE(Prepare()) << error_;
  EXPECT_EQ(note_, "");
  EXPECT_EQ(dir_.Read("data/galvero/demo-pack/ansi/art.ans"), "new art");
  EXPECT_EQ(dir_.Read("data/galvero/demo-pack/ansi/more.ans"), "more");
  EXPECT_EQ(Beside(), (std::vector<std::string>{"demo-pack", "demo-pack.manifest"}));

  // The user's own change is never thrown away; the note says why the copy is old.
  dir_.Write("data/galvero/demo-pack/ansi/mine.ans", "mine");
  dir_.Write("installed/ansi/more.ans", "even more");
  ASSERT_TRUE(Prepare()) << error_;
  EXPECT_NE(note_.find("has changes of its own"), std::string::npos) << note_;
  EXPECT_EQ(dir_.Read("data/galvero/demo-pack/ansi/mine.ans"), "mine");
  EXPECT_EQ(dir_.Read("data/galvero/demo-pack/ansi/more.ans"), "more");
}

TEST_F(DemoCopy, AnInstalledTreeThatCannotBeCopiedWholeIsAClearError) {
  dir_.Write("data/galvero/placeholder", "");
  ASSERT_EQ(::mkfifo((dir_ / "installed/ansi/pipe").c_str(), 0644), 0);
  EXPECT_FALSE(Prepare());  // and does not wait on the FIFO
  EXPECT_NE(error_.find("installed/ansi/pipe: not a regular file"), std::string::npos) << error_;
  EXPECT_EQ(Beside(), (std::vector<std::string>{"placeholder"}));
}

TEST_F(DemoCopy, ACopyThatStopsPartWayIsAClearErrorAndLeavesNothing) {
  dir_.Write("data/galvero/placeholder", "");
  dir_.Write("installed/ansi/big.ans", std::string(1 << 20, 'x'));
  // A file size limit stops the copy's writes as a full disk would (for root too): EFBIG.
  rlimit was;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  rlimit small = was;
  small.rlim_cur = 64 << 10;
  void (*signal_was)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool made = Prepare();
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, signal_was);
  EXPECT_FALSE(made);
  EXPECT_NE(error_.find("cannot copy the demo pack into"), std::string::npos) << error_;
  EXPECT_EQ(Beside(), (std::vector<std::string>{"placeholder"}));
}

TEST_F(DemoCopy, AFolderInTheWayIsAClearError) {
  dir_.Write("data/galvero", "a file where the folder should be");
  EXPECT_FALSE(Prepare());
  EXPECT_NE(error_.find("data/galvero"), std::string::npos) << error_;
  EXPECT_EQ(dir_.Read("data/galvero"), "a file where the folder should be");
}

}  // namespace
