// DOS names, errors, files and text lines against a scratch directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/files.h"

namespace {

// A scratch directory that is the current directory, and the pack's root, for the test's
// duration.
class ScratchDir : public ::testing::Test {
 protected:
  ScratchDir() { TakePackRoot(); }
  static void Write(const std::string& path, const std::string& bytes) {
    support::WriteFile(path, bytes);
  }
  static std::string Slurp(const std::string& path) { return support::ReadFile(path); }
  // Reads every line until TextEof, plus one read past the end.
  static std::vector<std::string> Lines(const std::string& dos_name) {
    DosFile f;
    EXPECT_EQ(FileOpen(f, dos_name, FileMode::kRead), 0);
    std::vector<std::string> out;
    ShortString<255> line;
    while (!TextEof(f)) {
      EXPECT_EQ(TextReadLine(f, line), 0);
      out.push_back(line.str());
    }
    EXPECT_EQ(TextReadLine(f, line), 0);
    EXPECT_EQ(line.str(), "") << "reading past the end gives an empty line";
    EXPECT_EQ(FileClose(f), 0);
    return out;
  }
  support::ScratchDir dir_{"platform_files"};
  support::InDirectory in_dir_{dir_.path()};
  const std::string& root_ = dir_.path();
};

using ResolveTest = ScratchDir;

TEST_F(ResolveTest, NamesMatchTheDirectoryEntries) {
  ASSERT_EQ(::mkdir("MenuFile", 0755), 0);
  ASSERT_EQ(::mkdir("MenuFile/Sub", 0755), 0);
  Write("MenuFile/Menu.VRN", "x");
  Write("MenuFile/Sub/a.txt", "x");
  Write("plain", "x");
  // Both separators are accepted and a doubled one counts as one, while "." and ".." stay in the
  // host name instead of being folded away. Components that exist take the spelling on disk.
  struct Case {
    const char* dos;
    int rc;
    // Checked on failure too. If just the last component is missing, it is appended as typed:
    // "menufile\nothere.vrn" gives "MenuFile/nothere.vrn". If a directory on the way is missing,
    // the name stops there: "menufile\nodir\x" gives "MenuFile/nodir" without the x. A plain file
    // used as a directory counts as a missing path as well.
    const char* host;
  } cases[] = {
      {"menufile\\menu.vrn", 0, "MenuFile/Menu.VRN"},
      {"MENUFILE/MENU.VRN", 0, "MenuFile/Menu.VRN"},
      {"menufile\\\\sub\\A.TXT", 0, "MenuFile/Sub/a.txt"},
      {".\\menufile\\.\\menu.vrn", 0, "./MenuFile/./Menu.VRN"},
      {"menufile\\sub\\..\\menu.vrn", 0, "MenuFile/Sub/../Menu.VRN"},
      {"menufile", 0, "MenuFile"},
      {"menufile\\nothere.vrn", kErrFileNotFound, "MenuFile/nothere.vrn"},
      {"nodir\\menu.vrn", kErrPathNotFound, "nodir"},
      {"menufile\\nodir\\x", kErrPathNotFound, "MenuFile/nodir"},
      {"plain\\x", kErrPathNotFound, "plain"},
      {"", kErrFileNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveDosName(c.dos, host), c.rc) << c.dos;
    EXPECT_EQ(host, c.host) << c.dos;
  }
}

TEST_F(ResolveTest, AmbiguousCasePrefersExactThenSortedFirst) {
  Write("readme", "1");
  Write("README", "2");
  Write("ReadMe", "3");
  // "rEADME" matches none of the three exactly, so byte order decides: README sorts before ReadMe
  // ('E' is 0x45, 'e' is 0x65) and both before readme. The files are created in another order, so
  // creation order can't produce the expected result by itself.
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {{"ReadMe", "ReadMe"}, {"readme", "readme"}, {"rEADME", "README"}};
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(ResolveDosName(c.dos, host), 0);
    EXPECT_EQ(host, c.host) << c.dos;
  }
}

TEST_F(ResolveTest, AbsoluteHostPathsPassThrough) {
  ASSERT_EQ(::mkdir("Dir", 0755), 0);
  std::string host;
  EXPECT_EQ(ResolveDosName(root_ + "/Dir", host), 0);
  EXPECT_EQ(host, root_ + "/Dir");
  // The existing part is still matched without regard to case ("dir" becomes "Dir"), and the
  // missing last name is kept, so the caller gets a full host path along with the error.
  EXPECT_EQ(ResolveDosName(root_ + "/dir/new", host), kErrFileNotFound);
  EXPECT_EQ(host, root_ + "/Dir/new");
}

TEST(DosErrors, FromErrno) {
  // Several errno values share a code: EACCES, EPERM and EISDIR all become 5. EINVAL stands for
  // values without a DOS counterpart here and comes back unchanged.
  struct Case {
    int err, dos;
  } cases[] = {{ENOENT, 2},   {ENOTDIR, 3},  {EMFILE, 4}, {EACCES, 5}, {EPERM, 5},
               {EISDIR, 5},   {ENOSPC, 101}, {EROFS, 150}, {EIO, 152}, {EBADF, 103},
               {EINVAL, EINVAL}};
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

TEST(RunErrorLine, Format) {
  // The code is padded to three digits. The address is printed as its upper and lower 16 bits in
  // hex, each padded to four digits: 0x00012A3C becomes 0001:2A3C.
  EXPECT_EQ(RunErrorText(2, 0x00012A3C), "Runtime error 002 at 0001:2A3C.");
  EXPECT_EQ(RunErrorText(203, 0xBEEF0000), "Runtime error 203 at BEEF:0000.");
  EXPECT_EQ(RunErrorText(255, 0x0000000F), "Runtime error 255 at 0000:000F.");
}

using FilesTest = ScratchDir;

TEST_F(FilesTest, OpenErrors) {
  ASSERT_EQ(::mkdir("dir", 0755), 0);
  Write("ro.vrn", "x");
  ASSERT_EQ(::chmod("ro.vrn", 0444), 0);
  // A missing directory gives the path error even when creating, since FileOpen makes the file but
  // not the folders above it. "RO.VRN" shows that reading needs no write permission and that the
  // name is matched without regard to case.
  struct Case {
    const char* name;
    FileMode mode;
    int rc;
  } cases[] = {
      {"missing", FileMode::kRead, kErrFileNotFound},
      {"nodir\\file", FileMode::kRead, kErrPathNotFound},
      {"nodir\\file", FileMode::kCreate, kErrPathNotFound},
      {"dir", FileMode::kRead, kErrAccessDenied},
      {"RO.VRN", FileMode::kRead, 0},
  };
  for (const Case& c : cases) {
    DosFile f;
    EXPECT_EQ(FileOpen(f, c.name, c.mode), c.rc) << c.name;
    if (c.rc == 0) {
      EXPECT_EQ(FileClose(f), 0);
    }
  }
  // Root may write anything: check as an ordinary user then.
  ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
  support::Child child(false, [] {
    // The privileges are dropped in a child because the test process could not get them back. The
    // group has to change first: once the user is no longer root, setgid would be refused. Exit
    // code 100 marks a failed drop and can't be mistaken for a result, which is 0, 1, 10 or 11.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    int codes = 0;
    for (FileMode m : {FileMode::kReadWrite, FileMode::kCreate}) {
      DosFile f;
      // Each mode adds one decimal digit, 1 for the expected refusal. Both refused gives 0*10+1 =
      // 1, then 1*10+1 = 11; 10 would mean that just kCreate went wrong, and 1 just kReadWrite.
      codes = codes * 10 + (FileOpen(f, "ro.vrn", m) == kErrAccessDenied ? 1 : 0);
    }
    ::_exit(codes);
  });
  EXPECT_EQ(child.Finish().exit_code, 11) << "opening a read-only file for writing or creating gives 5";
  // A DosFile that was never opened: reading and closing it must report kErrNotOpen rather than
  // act on some descriptor.
  DosFile closed;
  std::size_t got = 0;
  char b;
  EXPECT_EQ(FileRead(closed, &b, 1, got), kErrNotOpen);
  EXPECT_EQ(FileClose(closed), kErrNotOpen);
}

TEST_F(FilesTest, CreateWriteReadBack) {
  ASSERT_EQ(::mkdir("Ansi", 0755), 0);
  DosFile f;
  ASSERT_EQ(FileOpen(f, "ansi\\TEMP", FileMode::kCreate), 0);
  ASSERT_EQ(TextWriteLine(f, "first"), 0);
  // Text lines are buffered, but a raw write must not overtake them: the bytes expected below have
  // "first" ahead of "raw". The empty text line after it adds just the CR LF.
  ASSERT_EQ(FileWrite(f, "raw", 3), 0);
  ASSERT_EQ(TextWriteLine(f, ""), 0);
  ASSERT_EQ(FileClose(f), 0);
  EXPECT_EQ(Slurp("Ansi/TEMP"), "first\r\nraw\r\n");
  // Creating again truncates; the name now matches the existing entry.
  ASSERT_EQ(FileOpen(f, "ANSI\\temp", FileMode::kCreate), 0);
  ASSERT_EQ(FileClose(f), 0);
  // Had the second create made a separate "temp" beside it, TEMP would still hold its 12 bytes.
  EXPECT_EQ(Slurp("Ansi/TEMP"), "");

  Write("bytes", "0123456789");
  ASSERT_EQ(FileOpen(f, "BYTES", FileMode::kRead), 0);
  ShortString<255> line;
  char buf[16];
  std::size_t got = 0;
  // The buffer is not terminated, so `got` is what tells how much of it is valid. Four of the ten
  // bytes go here, and the next call asks for 16 and gets the remaining six.
  ASSERT_EQ(FileRead(f, buf, 4, got), 0);
  EXPECT_EQ(std::string(buf, got), "0123");
  ASSERT_EQ(FileRead(f, buf, 16, got), 0);
  EXPECT_EQ(std::string(buf, got), "456789") << "a short read at the end is no error";
  ASSERT_EQ(FileClose(f), 0);
}

TEST_F(FilesTest, WritesToAFullDiskFail) {
  DosFile f;
  ASSERT_EQ(FileOpen(f, "full", FileMode::kCreate), 0);
  // No byte may be added, as on a disk with no room left.
  support::FileSizeLimit full(0);
  // A raw write reports the failure itself, unlike TextWriteLine below, whose success means just
  // that the line was buffered. A caller that writes text therefore has to check the result of
  // FileClose.
  EXPECT_EQ(FileWrite(f, "x", 1), kErrDiskFull);
  // Buffered lines fail when they are flushed: at close.
  EXPECT_EQ(TextWriteLine(f, "line"), 0);
  EXPECT_EQ(FileClose(f), kErrDiskFull);
  // A close that fails still gives up the descriptor, so the handle counts as closed and the
  // caller has nothing left to release.
  EXPECT_EQ(f.fd, -1);
}

// What is not a regular file is refused at once, whatever the mode: nothing waits on a FIFO
// and no device is read or written. Reading goes through links to regular files anywhere.
TEST_F(FilesTest, OnlyRegularFilesOpen) {
  support::ScratchDir outside("platform_outside");
  outside.Write("notes.txt", "elsewhere");
  // Nobody has the other end open, so an ordinary blocking open for reading would wait for a
  // writer that never comes.
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", "zero"), 0);
  ASSERT_EQ(::symlink("/dev/null", "null"), 0);
  ASSERT_EQ(::symlink((outside / "notes.txt").c_str(), "notes"), 0);
  ASSERT_EQ(::symlink(outside.path().c_str(), "linked"), 0);
  struct Case {
    const char* name;
    FileMode mode;
    int rc;
  };
  // Static, so the lambda below can use the table without capturing it.
  static const Case cases[] = {
      {"fifo", FileMode::kRead, kErrAccessDenied},
      {"fifo", FileMode::kReadWrite, kErrAccessDenied},
      {"fifo", FileMode::kCreate, kErrAccessDenied},
      {"zero", FileMode::kRead, kErrAccessDenied},
      {"null", FileMode::kCreate, kErrAccessDenied},
      {"notes", FileMode::kRead, 0},
      {"linked\\NOTES.TXT", FileMode::kRead, 0},
  };
  // In a child, so that a refusal that waits after all ends in the child's kill, not a hang.
  support::Child child(false, [] {
    std::string codes;
    for (const Case& c : cases) {
      DosFile f;
      codes += std::to_string(FileOpen(f, c.name, c.mode)) + " ";
      if (f.fd >= 0) FileClose(f);
    }
    support::Child::Report(codes);
  });
  // Built in the same format as the child's report. A child that is stopped before it reports
  // leaves an empty string, which fails the comparison.
  std::string want;
  for (const Case& c : cases) want += std::to_string(c.rc) + " ";
  EXPECT_EQ(child.Finish().report, want);
  struct stat st;
  ASSERT_EQ(::lstat("fifo", &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is left as it was";
}

// Sets an environment variable for a test's duration (unsets it for nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The value is copied into a string at once, because the pointer from getenv may no longer be
    // valid after the setenv or unsetenv that follows.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (had_) {
      ::setenv(name_, old_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Just the pointer is kept, so the name must outlive this object; the destructor uses it again.
  const char* name_;
  std::string old_;
  // Tells a variable that was unset from one that was set to an empty string, so the destructor
  // restores the right one of the two.
  bool had_ = false;
};

// A pack in pack/ with links that lead out of it to outside/, and one that stays inside:
// nothing is created, truncated, written, deleted or renamed outside the pack's root.
TEST_F(FilesTest, ChangesStayWithinThePackRoot) {
  ASSERT_EQ(::mkdir("pack", 0755), 0);
  ASSERT_EQ(::mkdir("pack/ansi", 0755), 0);
  ASSERT_EQ(::mkdir("outside", 0755), 0);
  Write("outside/victim", "precious");
  Write("outside/TEMP", "precious temp");
  Write("pack/ansi/art", "art");
  ASSERT_EQ(::symlink("../outside", "pack/out"), 0);
  ASSERT_EQ(::symlink("ansi", "pack/alias"), 0);
  ASSERT_EQ(::symlink("../outside/victim", "pack/victim-link"), 0);
  ASSERT_EQ(::symlink("../outside/new", "pack/dangling"), 0);
  ASSERT_EQ(::symlink("ansi/art", "pack/art-link"), 0);
  ASSERT_EQ(::link("outside/victim", "pack/victim-hard"), 0);
  const std::string pack = root_ + "/pack";
  auto create = [](const char* name) {
    return [name] {
      DosFile f;
      const int rc = FileOpen(f, name, FileMode::kCreate);
      if (rc == 0) FileClose(f);
      return rc;
    };
  };
  auto write = [](const char* name) {
    return [name] {
      DosFile f;
      int rc = FileOpen(f, name, FileMode::kReadWrite);
      if (rc == 0) rc = FileWrite(f, "x", 1) + FileClose(f);
      return rc;
    };
  };
  struct Case {
    const char* what;
    const char* root;  // DOS_PACK_ROOT; nullptr: unset
    const char* from;  // the current directory, below the scratch directory
    std::function<int()> op;
    int rc;
  };
  const Case cases[] = {
      {"create through a link to a file outside", "pack", "pack", create("victim-link"),
       kErrAccessDenied},
      {"create through a dangling link", "pack", "pack", create("dangling"), kErrAccessDenied},
      {"create through a link to a file inside", "pack", "pack", create("art-link"),
       kErrAccessDenied},
      {"create in a linked folder outside", "pack", "pack", create("out\\new"),
       kErrAccessDenied},
      {"truncate in a linked folder outside", "pack", "pack", create("OUT\\temp"),
       kErrAccessDenied},
      {"create above the root", "pack", "pack", create("..\\outside\\new"), kErrAccessDenied},
      {"write in a linked folder outside", "pack", "pack", write("out\\victim"),
       kErrAccessDenied},
      {"write through a link", "pack", "pack", write("victim-link"), kErrAccessDenied},
      {"truncate a hard link to a file outside", "pack", "pack", create("victim-hard"),
       kErrAccessDenied},
      {"write a hard link to a file outside", "pack", "pack", write("victim-hard"),
       kErrAccessDenied},
      {"delete in a linked folder outside", "pack", "pack",
       [] { return FileDelete("out\\victim"); }, kErrAccessDenied},
      {"rename in a linked folder outside", "pack", "pack",
       [] { return FileRename("out\\TEMP", "moved"); }, kErrAccessDenied},
      {"create with a root that is gone", "gone", "pack", create("temp"), kErrAccessDenied},
      {"create above the current directory without a root", nullptr, "pack/ansi",
       create("..\\temp"), kErrAccessDenied},
      // What stays inside is allowed.
      {"create in a linked folder inside", "pack", "pack", create("alias\\temp"), 0},
      {"create below the root", "pack", "pack/ansi", create("temp"), 0},
      {"delete a link to a file outside: the link only", "pack", "pack",
       [] { return FileDelete("victim-link"); }, 0},
      {"create in the current directory without a root", nullptr, "pack", create("temp2"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = c.root == nullptr ? "" : root_ + "/" + c.root;
    ScopedEnv env(kPackRootVariable, c.root == nullptr ? nullptr : root.c_str());
    support::InDirectory in(root_ + "/" + c.from);
    TakePackRoot();
    EXPECT_EQ(c.op(), c.rc);
  }
  EXPECT_EQ(Slurp("outside/victim"), "precious");
  EXPECT_EQ(Slurp("outside/TEMP"), "precious temp");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/outside"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"TEMP", "victim"})) << "nothing made outside";
  EXPECT_TRUE(support::Exists(pack + "/ansi/temp"));
  EXPECT_FALSE(support::Exists(pack + "/victim-link"));
}

// The root is the folder the program started with, held open: when the folder moves and
// something else takes its name (a link to a folder elsewhere, or a new folder), the name
// leads outside the root, and the folder where it moved to is still the root.
TEST_F(FilesTest, TheRootStaysTheFolderWhenItsNameIsTaken) {
  for (const char* replacement : {"link", "folder"}) {
    SCOPED_TRACE(replacement);
    support::ScratchDir scratch("platform_root");
    ASSERT_EQ(::mkdir((scratch / "pack").c_str(), 0755), 0);
    scratch.Write("outside/ansi/victim", "precious");
    ScopedEnv env(kPackRootVariable, (scratch / "pack").c_str());
    support::InDirectory in(scratch.path());
    TakePackRoot();
    ASSERT_EQ(::rename("pack", "moved"), 0);
    if (replacement == std::string("link")) {
      ASSERT_EQ(::symlink("outside", "pack"), 0);
    } else {
      ASSERT_EQ(::rename("outside", "pack"), 0);
      ASSERT_EQ(::symlink("pack", "outside"), 0);
    }
    auto create = [](const std::string& name) {
      DosFile f;
      const int rc = FileOpen(f, name, FileMode::kCreate);
      if (rc == 0) FileClose(f);
      return rc;
    };
    const std::string named = scratch / "pack/ansi/";
    EXPECT_EQ(create(named + "temp"), kErrAccessDenied);
    EXPECT_EQ(create(named + "victim"), kErrAccessDenied);
    EXPECT_EQ(FileDelete(named + "victim"), kErrAccessDenied);
    EXPECT_EQ(FileRename(named + "victim", "moved"), kErrAccessDenied);
    EXPECT_EQ(create(scratch / "moved/temp"), 0) << "the root where it is now";
    EXPECT_EQ(scratch.Read("pack/ansi/victim"), "precious");
    EXPECT_FALSE(support::Exists(scratch / "pack/ansi/temp"));
  }
}

// DOS's read-only attribute is the write bits: a file nobody may write is not written,
// truncated or deleted, whoever asks (root too, whom the system would let through); it may be
// renamed, as in DOS. A file with a write bit is the system's to allow.
TEST_F(FilesTest, ReadOnlyFilesAreNeitherWrittenNorDeletedByAnyone) {
  struct Case {
    mode_t mode;
    const char* codes;  // open to write, create over it, delete; rename
  };
  static const Case cases[] = {
      {0444, "5 5 5 0"}, {0555, "5 5 5 0"}, {0400, "5 5 5 0"}, {0644, "0 0 0 0"}};
  auto prepare = [this](uid_t owner) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      for (const char* kind : {"w", "r"}) {
        const std::string name = kind + std::to_string(i);
        ::unlink(("moved" + std::to_string(i)).c_str());
        Write(name, "kept");
        ASSERT_EQ(::chmod(name.c_str(), cases[i].mode), 0);
        ASSERT_EQ(::chown(name.c_str(), owner, owner), 0);
      }
    }
    ASSERT_EQ(::chown(root_.c_str(), owner, owner), 0);
  };
  auto run = [] {
    std::string seen;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const std::string w = "w" + std::to_string(i), r = "r" + std::to_string(i);
      DosFile f;
      int rc = FileOpen(f, w, FileMode::kReadWrite);
      if (rc == 0) FileClose(f);
      seen += std::to_string(rc) + " ";
      rc = FileOpen(f, w, FileMode::kCreate);
      if (rc == 0) FileClose(f);
      seen += std::to_string(rc) + " ";
      seen += std::to_string(FileDelete(w)) + " ";
      seen += std::to_string(FileRename(r, "moved" + std::to_string(i))) + "|";
    }
    return seen;
  };
  std::string want;
  for (const Case& c : cases) want += std::string(c.codes) + "|";
  prepare(::geteuid());
  EXPECT_EQ(run(), want) << "as uid " << ::geteuid();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (cases[i].codes[0] == '5') {
      EXPECT_EQ(Slurp("w" + std::to_string(i)), "kept");
    }
    struct stat st;
    ASSERT_EQ(::stat(("moved" + std::to_string(i)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, cases[i].mode) << "renamed as it was";
  }
  // Run by root above: now by an ordinary user who owns the files.
  if (::geteuid() != 0) return;
  prepare(65534);
  support::Child child(false, [&run] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    support::Child::Report(run());
  });
  EXPECT_EQ(child.Finish().report, want) << "as an ordinary user";
}

TEST_F(FilesTest, FixPackRootTakesTheRealPathOfTheCurrentDirectory) {
  ASSERT_EQ(::mkdir("real", 0755), 0);
  ASSERT_EQ(::symlink("real", "alias"), 0);
  // Starts with a wrong value to show that FixPackRoot replaces what is there. The guard also
  // undoes FixPackRoot's own change when the test ends.
  ScopedEnv env(kPackRootVariable, "/somewhere/else");
  support::InDirectory in(root_ + "/alias");
  ASSERT_EQ(FixPackRoot(), 0);
  EXPECT_EQ(std::string(std::getenv(kPackRootVariable)), root_ + "/real");
}

using TextTest = ScratchDir;

TEST_F(TextTest, LineRules) {
  // Marks the cut at 255 characters: the kept part is indexes 0 to 254 and ends in 'y', while 'z'
  // at 255 must be gone. A limit off by one would show in the comparison.
  std::string long_line(300, 'a');
  long_line[254] = 'y';
  long_line[255] = 'z';
  // CR ends a line and an LF right after it belongs to it, while an LF alone is data: "a\nb" stays
  // one line. In "\r\r\n" the first CR ends one empty line and the CR LF a second. A line end at
  // the end of the file starts no further line.
  struct Case {
    // 0x1A ends the text wherever it stands: what follows it is not read, but an unfinished line
    // before it still counts.
    std::string bytes;
    // Characters beyond 255 are dropped up to the line end, so 5000 b's and a CR give one line of
    // 255 and then "x". With kTextLineMaxBytes + 3 c's the reader gives up at the limit, and the
    // three left over form the line "ccc".
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\rtwo\r", {"one", "two"}},
      {"a\nb\r\nc", {"a\nb", "c"}},
      {"\r\n\r\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"one\r\n\x1Atwo\r\n", {"one"}},
      {"one\x1A", {"one"}},
      {"\x1A", {}},
      {long_line + "\r\nnext", {long_line.substr(0, 255), "next"}},
      {std::string(5000, 'b') + "\rx", {std::string(255, 'b'), "x"}},
      // A line that never ends stops at the limit; the bytes after it make the next line,
      // but a CR right at the limit still ends the line it belongs to.
      {std::string(kTextLineMaxBytes + 3, 'c') + "\r\nnext",
       {std::string(255, 'c'), "ccc", "next"}},
      {std::string(kTextLineMaxBytes, 'd') + "\r\nnext", {std::string(255, 'd'), "next"}},
  };
  for (const Case& c : cases) {
    Write("t.txt", c.bytes);
    EXPECT_EQ(Lines("T.TXT"), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(TextTest, CrLfSplitAcrossTheLookahead) {
  // The CR is the last byte of one buffer fill and the LF the first of the next.
  std::string bytes(sizeof(DosFile::buf) - 1, 'q');
  bytes += "\r\nrest";
  Write("t.txt", bytes);
  // If the LF were not tied to the CR from the previous fill, it would count as data and the
  // second line would be "\nrest".
  EXPECT_EQ(Lines("t.txt"), (std::vector<std::string>{std::string(255, 'q'), "rest"}));
}

}  // namespace

namespace {

using DirectoryTest = ScratchDir;

TEST_F(DirectoryTest, SearchFindsEveryCaseExactFirst) {
  ::mkdir("dir", 0755);
  for (const char* name : {"dir/Prog.EXE", "dir/prog.exe", "dir/PROG.EXE", "dir/other"}) {
    Write(name, "x");
  }
  using V = std::vector<std::string>;
  // The exact spelling comes first and the others follow in byte order, upper case before lower.
  // The next call has no exact match, so its whole result is in byte order.
  EXPECT_EQ(FindEntries("DIR", "prog.exe"), (V{"prog.exe", "PROG.EXE", "Prog.EXE"}));
  EXPECT_EQ(FindEntries("dir", "PROG.exe"), (V{"PROG.EXE", "Prog.EXE", "prog.exe"}));
  EXPECT_EQ(FindEntries("dir", "none"), V{});
  // A missing directory gives the same empty list as a directory without a match, so a caller
  // can't tell the two apart by the result.
  EXPECT_EQ(FindEntries("missing", "other"), V{});
  EXPECT_EQ(FindEntries("dir/other", "x"), V{}) << "a file is no directory";
}

TEST_F(DirectoryTest, FileInfoTellsFilesDirectoriesAndProgramsApart) {
  ::mkdir("Sub", 0755);
  Write("plain.txt", "x");
  Write("run", "#!/bin/true\n");
  ASSERT_EQ(::chmod("run", 0755), 0);
  struct Case {
    const char* name;
    int rc;
    // Sub has its execute bits set too, but for a directory they don't count as executable. When
    // the name isn't found, all three must be false.
    bool directory, regular, executable;
  } cases[] = {
      {"sub", 0, true, false, false},      {"PLAIN.TXT", 0, false, true, false},
      {"run", 0, false, true, true},       {"missing", kErrFileNotFound, false, false, false},
      {"nodir\\x", kErrPathNotFound, false, false, false},
  };
  for (const Case& c : cases) {
    FileInfo info;
    info.directory = info.regular = info.executable = true;  // must all be set anew
    EXPECT_EQ(GetFileInfo(c.name, info), c.rc) << c.name;
    EXPECT_EQ(info.directory, c.directory) << c.name;
    EXPECT_EQ(info.regular, c.regular) << c.name;
    EXPECT_EQ(info.executable, c.executable) << c.name;
  }
}

TEST_F(DirectoryTest, DeleteRenameAndChangeDirectory) {
  ::mkdir("sub", 0755);
  Write("sub/a.txt", "a");
  Write("sub/B.TXT", "b");
  Write("gone.txt", "x");
  EXPECT_EQ(FileDelete("GONE.TXT"), 0);
  EXPECT_EQ(::access("gone.txt", F_OK), -1);
  EXPECT_EQ(FileDelete("gone.txt"), kErrFileNotFound);
  EXPECT_EQ(FileDelete("nodir\\x"), kErrPathNotFound);
  EXPECT_EQ(FileDelete("SUB"), kErrAccessDenied) << "a directory is not deleted";

  EXPECT_EQ(FileRename("sub\\A.TXT", "b.txt"), kErrFileExists) << "taken without regard to case";
  EXPECT_EQ(Slurp("sub/B.TXT"), "b") << "nothing replaced";
  EXPECT_EQ(FileRename("sub\\a.txt", "..\\a.txt"), kErrAccessDenied) << "a path is no name";
  EXPECT_EQ(FileRename("sub\\none", "c.txt"), kErrFileNotFound);
  EXPECT_EQ(FileRename("sub\\a.txt", "c.txt"), 0);
  EXPECT_EQ(Slurp("sub/c.txt"), "a") << "renamed in its own directory";

  EXPECT_EQ(ChangeDir("sub\\c.txt"), kErrPathNotFound) << "a file is no directory";
  EXPECT_EQ(ChangeDir("none"), kErrPathNotFound);
  EXPECT_EQ(ChangeDir("SUB"), 0);
  std::string dir;
  ASSERT_EQ(GetCurrentDir(dir), 0);
  EXPECT_EQ(dir.substr(dir.rfind('/')), "/sub");
  EXPECT_EQ(ChangeDir(".."), 0);
  // At the top ".." stays where it is: a pack at a file system's root keeps its root.
  EXPECT_EQ(ChangeDir("\\"), 0);
  EXPECT_EQ(ChangeDir(".."), 0);
  ASSERT_EQ(GetCurrentDir(dir), 0);
  EXPECT_EQ(dir, "/");
}

// ".." goes back the way it came, as DOS (which has no links) would: out of a linked folder to
// the folder the link is in, not to its target's parent. The logical directory is the current
// one for as long as it names it.
TEST_F(DirectoryTest, ChangeDirKeepsTheWayThroughLinks) {
  ASSERT_EQ(::mkdir("outside", 0755), 0);
  ASSERT_EQ(::mkdir("outside/Pics", 0755), 0);
  ASSERT_EQ(::mkdir("outside/Pics/Deep", 0755), 0);
  ASSERT_EQ(::mkdir("pack", 0755), 0);
  ASSERT_EQ(::mkdir("pack/Ansi", 0755), 0);
  ASSERT_EQ(::symlink("../outside/Pics", "pack/gifs"), 0);
  // Each step starts where the one before ended. From /pack/gifs/Deep, "..\..\ansi" drops Deep and
  // gifs and arrives in /pack/Ansi; going up twice from the physical /outside/Pics/Deep would
  // reach /outside, which has no such folder. "..\nowhere" fails after a valid "..", and must
  // leave both directories as they were.
  struct Step {
    const char* dos;
    int rc;
    const char* logical;   // GetCurrentDir after it, below the scratch directory
    const char* physical;  // getcwd after it
  } steps[] = {
      {"pack", 0, "/pack", "/pack"},
      {"GIFS", 0, "/pack/gifs", "/outside/Pics"},
      {"..", 0, "/pack", "/pack"},
      {"gifs\\deep", 0, "/pack/gifs/Deep", "/outside/Pics/Deep"},
      {"..\\..\\ansi", 0, "/pack/Ansi", "/pack/Ansi"},
      {".\\..\\gifs\\.", 0, "/pack/gifs", "/outside/Pics"},
      {"..\\nowhere", kErrPathNotFound, "/pack/gifs", "/outside/Pics"},
      {"deep\\..\\..", 0, "/pack", "/pack"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.dos);
    EXPECT_EQ(ChangeDir(step.dos), step.rc);
    std::string logical;
    ASSERT_EQ(GetCurrentDir(logical), 0);
    EXPECT_EQ(logical, root_ + step.logical);
    char physical[4096];
    ASSERT_NE(::getcwd(physical, sizeof physical), nullptr);
    // getcwd returns a path free of links, so this holds as long as root_ itself contains none.
    EXPECT_EQ(physical, root_ + step.physical);
  }
  // A plain chdir elsewhere: the logical directory no longer names it, the physical one counts.
  ASSERT_EQ(ChangeDir("gifs"), 0);
  // This bypasses ChangeDir, whose last logical directory was pack/gifs, so GetCurrentDir has to
  // notice by itself that the name is out of date.
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  std::string dir;
  ASSERT_EQ(GetCurrentDir(dir), 0);
  EXPECT_EQ(dir, root_);
}

TEST(CommandLine, WordsSplitOnBlanks) {
  using V = std::vector<std::string>;
  // A run of spaces and tabs separates like a single one, and blanks at either end add no empty
  // words.
  EXPECT_EQ(SplitWords("  dmp  -s\t2 x.s3m "), (V{"dmp", "-s", "2", "x.s3m"}));
  EXPECT_EQ(SplitWords(" \t "), V{});
}

}  // namespace
