// posix::OpenRegularFile, which the viewer and the player open a pack's files with: a name that
// leads to anything but a regular file (or a folder, when asked for) is never opened at all,
// since opening a device acts on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "posix/posix.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

// A pty's slave, as a stand-in for a serial line: a terminal that opening would make the
// controlling terminal of a session that has none.
class Pty {
 public:
  Pty() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      slave_ = ::ptsname(master_);
    }
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
  }
  const std::string& slave() const { return slave_; }

 private:
  int master_;
  std::string slave_;
};

TEST(OpenRegularFile, OpensOnlyRegularFilesAndNeverTouchesAnythingElse) {
  support::ScratchDir dir("posix_open");
  dir.Write("file", "bytes");
  dir.MakeDir("folder");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  Pty pty;
  ASSERT_FALSE(pty.slave().empty()) << std::strerror(errno);
  for (const auto& [link, target] : {std::pair<std::string, std::string>{"file-link", dir / "file"},
                                     {"fifo-link", fifo},
                                     {"pty-link", pty.slave()},
                                     {"null-link", "/dev/null"}}) {
    ASSERT_EQ(::symlink(target.c_str(), (dir / link).c_str()), 0) << link;
  }
  // Any open of the FIFO or the terminal, however brief, is an event here.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(watch, pty.slave().c_str(), IN_OPEN), 0);

  struct Case {
    const char* name;
    bool folders;
    const char* error;  // nullptr: opened
  };
  static const Case cases[] = {
      {"file", false, nullptr},
      {"file-link", false, nullptr},
      {"folder", true, nullptr},
      {"folder", false, "Is a directory"},
      {"missing", false, "No such file or directory"},
      // A FIFO without a writer: refused at once, never waited on.
      {"fifo-link", false, "not a regular file"},
      {"pty-link", false, "not a regular file"},
      {"null-link", false, "not a regular file"},
  };
  // In a session of its own, without a controlling terminal: a terminal opened without
  // O_NOCTTY would become it. In a child too, so that an open that waits ends in its kill.
  const std::string root = dir.path();
  support::Child child(false, [&root] {
    if (::setsid() < 0) ::_exit(100);
    std::string seen;
    for (const Case& c : cases) {
      std::string error;
      const int fd = posix::OpenRegularFile(root + "/" + c.name, c.folders, error);
      if (fd >= 0) {
        seen += (::fcntl(fd, F_GETFL) & O_NONBLOCK) ? "opened, not blocking;" : "opened;";
        ::close(fd);
      } else {
        seen += error + ";";
      }
    }
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY);
    seen += tty >= 0 ? "has a terminal" : "no terminal";
    support::Child::Report(seen);
  });
  std::string want;
  for (const Case& c : cases) want += std::string(c.error ? c.error : "opened") + ";";
  EXPECT_EQ(child.Finish().report, want + "no terminal");
  char events[4096];
  const ssize_t got = ::read(watch, events, sizeof events);
  EXPECT_TRUE(got < 0 && errno == EAGAIN) << "the FIFO or the terminal was opened";
  ::close(watch);
}

}  // namespace
