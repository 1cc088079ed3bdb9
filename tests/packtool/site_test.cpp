// galvero-pack site through the program, run from an installed tree of the test's own (the
// program copied into bin/, a stand-in player in share/galvero/web/), so that it finds the
// player as an installation does: the site holds the player and the pack's own files, listed
// right in pack.json; what a site must not carry is refused in one line, and no refusal or
// failure leaves a site or a scratch folder behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "project.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;

// Every entry below `dir`, never through a link: a folder as "/", a file as its bytes, a link
// as "-> TARGET".
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).generic_string();
    if (e.is_symlink()) {
      tree[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      tree[rel] = "/";
    } else {
      tree[rel] = support::ReadFile(e.path().string());
    }
  }
  return tree;
}

std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// pack.json as a JSON reader takes it: "folder PATH" and "file PATH SIZE READ_ONLY" lines.
std::vector<std::string> Listing(const std::string& site) {
  const support::Result r =
      support::Run({.argv = {PYTHON3_EXE, "-c",
                             "import json, sys\n"
                             "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                             "assert set(d) == {'folders', 'files'}, d.keys()\n"
                             "for f in d['folders']: print('folder', f)\n"
                             "for p, size, ro in d['files']: print('file', p, size, ro)\n",
                             site + "/pack.json"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return support::Lines(r.out);
}

void Copy(const std::string& from, const std::string& to) {
  fs::remove(to);
  fs::copy_file(from, to);
}

class PackSite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = new support::ScratchDir("packsite-tree");
    fs::create_directories(*tree_ / GALVERO_BINDIR);
    fs::copy_file(GALVERO_PACK_EXE, Exe());
    tree_->Write(GALVERO_DATADIR "/web/index.html", "<!doctype html><title>player</title>\n");
    tree_->Write(GALVERO_DATADIR "/web/page.js", "// the page\n");
    tree_->Write(GALVERO_DATADIR "/web/modules/galvero.wasm", std::string("\0asm\1\0\0\0", 8));
    // The test's own pictures and art, in a pack otherwise the demo's.
    images_ = new support::ScratchDir("packsite-images");
    const support::Result r =
        support::Run({.argv = {PYTHON3_EXE, IMAGES_PY, "fixtures", images_->path()}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete tree_;
    delete images_;
  }

  static std::string Exe() { return *tree_ / (GALVERO_BINDIR "/galvero-pack"); }
  static std::string Player() { return *tree_ / (GALVERO_DATADIR "/web"); }

  // A pack of the test's own in dir/pack, with dir/outside beside it.
  static std::string MakePack(const support::ScratchDir& dir) {
    const std::string pack = dir / "pack";
    fs::copy(DEMO_PACK_DIR, pack, fs::copy_options::recursive);
    fs::create_directory(dir / "outside");
    Copy(images_->path() + "/pcx8.pcx", pack + "/menufile/menu.vrn");
    support::WriteFile(pack + "/ansi/thistle.ans", "\x1b[1;33mthe test's own art\x1b[0m\r\n");
    return pack;
  }

  static support::Result Site(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {Exe(), "site"};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::Run({.argv = argv}, 60000);
  }

  static support::ScratchDir* tree_;
  static support::ScratchDir* images_;
};

support::ScratchDir* PackSite::tree_ = nullptr;
support::ScratchDir* PackSite::images_ = nullptr;

TEST_F(PackSite, HoldsThePlayerAndThePacksFilesListedWithTheirSizes) {
  support::ScratchDir dir("packsite");
  const std::string pack = MakePack(dir);
  // Names the page must carry as they are, an empty folder, a read-only file.
  dir.Write("pack/notes/a \"quoted\" name, caf\xc3\xa9.txt", "notes\r\n");
  dir.Write("pack/notes/READ.ME", "read me\r\n");
  fs::permissions(pack + "/notes/READ.ME",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dir.MakeDir("pack/notes/empty");
  // A second name within the pack is one more file of the pack.
  fs::create_hard_link(pack + "/notes/READ.ME", pack + "/notes/READ.TOO");

  const std::string site = dir / "site";
  const support::Result r = Site({pack, site});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // the pack runs as intended: no warning

  const std::map<std::string, std::string> packed = Tree(pack);
  std::vector<std::string> expected;
  int files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& [rel, content] : packed) {
    if (content == "/") expected.push_back("folder " + rel);
  }
  for (const auto& [rel, content] : packed) {
    if (content == "/") continue;
    const bool read_only = rel == "notes/READ.ME" || rel == "notes/READ.TOO";
    expected.push_back("file " + rel + " " + std::to_string(content.size()) + " " +
                       (read_only ? "True" : "False"));
    files++;
    bytes += content.size();
  }
  EXPECT_EQ(Listing(site), expected);
  std::uintmax_t player_bytes = 0;
  for (const auto& [rel, content] : Tree(Player()))
    player_bytes += content == "/" ? 0 : content.size();
  EXPECT_EQ(r.out, site + ": the site of " + pack + ": its " + std::to_string(files) + " files (" +
                       std::to_string(bytes) + " bytes) and the player's 3 (" +
                       std::to_string(player_bytes) + " bytes)\n");

  // The pack's own bytes under pack/, the player's files at the top, and nothing else.
  EXPECT_EQ(Tree(site + "/pack"), packed);
  std::map<std::string, std::string> top = Tree(site);
  std::erase_if(top,
                [](const auto& e) { return e.first == "pack" || e.first.rfind("pack/", 0) == 0; });
  std::map<std::string, std::string> player = Tree(Player());
  player["pack.json"] = support::ReadFile(site + "/pack.json");
  EXPECT_EQ(top, player);
  // Served by anyone: every file readable by all, and no scratch folder left beside it.
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    EXPECT_NE(fs::status(e.path()).permissions() & fs::perms::others_read, fs::perms::none)
        << e.path();
  }
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"outside", "pack", "site"}));
}

// Each refusal is one line naming the file; no site, no scratch folder.
TEST_F(PackSite, RefusesAPackWithAnythingButFilesAndFolders) {
  using Change = std::function<void(const std::string& pack, const std::string& outside)>;
  struct Case {
    const char* what;
    Change change;
    std::string line;  // "@" stands for the scratch folder
  };
  const std::string tail = ": a site carries only the pack's own files and folders";
  const Case cases[] = {
      {"a link out of the pack",
       [](const std::string& p, const std::string& outside) {
         Copy(p + "/gifs/willow.gif", outside + "/willow.gif");
         fs::remove(p + "/gifs/willow.gif");
         fs::create_symlink(outside + "/willow.gif", p + "/gifs/willow.gif");
       },
       "@/pack/gifs/willow.gif: a link out of the pack (to @/outside/willow.gif)" + tail},
      {"a folder linked from outside",
       [](const std::string& p, const std::string& outside) {
         fs::rename(p + "/music", outside + "/music");
         fs::create_symlink(outside + "/music", p + "/music");
       },
       "@/pack/music: a link out of the pack (to @/outside/music)" + tail},
      {"a link within the pack",
       [](const std::string& p, const std::string&) {
         fs::remove(p + "/gifs/willow.gif");
         fs::create_symlink("nimbus.gif", p + "/gifs/willow.gif");
       },
       "@/pack/gifs/willow.gif: a link within the pack (to nimbus.gif)" + tail},
      {"a link to nothing",
       [](const std::string& p, const std::string&) {
         fs::create_symlink("gone", p + "/ansi/old.ans");
       },
       "@/pack/ansi/old.ans: a link to nothing (to gone)" + tail},
      {"a FIFO",
       [](const std::string& p, const std::string&) {
         fs::remove(p + "/music/ferrous.mod");
         ASSERT_EQ(::mkfifo((p + "/music/ferrous.mod").c_str(), 0644), 0);
       },
       "@/pack/music/ferrous.mod: a FIFO" + tail},
      {"a FIFO and a link, the first in byte order named",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::mkfifo((p + "/vornapp/pipe").c_str(), 0644), 0);
         fs::create_symlink("menu.vrn", p + "/menufile/MENU2.VRN");
       },
       "@/pack/menufile/MENU2.VRN: a link within the pack (to menu.vrn)" + tail + " (and 1 more)"},
      {"a hard link to a file outside the pack",
       [](const std::string& p, const std::string& outside) {
         support::WriteFile(outside + "/private.txt", "someone's own\n");
         fs::create_hard_link(outside + "/private.txt", p + "/ansi/notes.txt");
       },
       "@/pack/ansi/notes.txt: a file with a name outside the pack too (a hard link)" + tail},
      // Names from the pack reach the terminal with their controls in caret notation.
      {"a FIFO whose name holds controls",
       [](const std::string& p, const std::string&) {
         ASSERT_EQ(::mkfifo((p + "/vornapp/\x1b]0;x\x07").c_str(), 0644), 0);
       },
       "@/pack/vornapp/^[]0;x^G: a FIFO" + tail},
      {"a name that is not UTF-8",
       [](const std::string& p, const std::string&) {
         support::WriteFile(p + "/ansi/a\x9b" "2J.ans", "art\n");
       },
       "@/pack/ansi/aM-^[2J.ans: a name that is not UTF-8: the page cannot name it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    support::ScratchDir dir("packsite");
    const std::string pack = MakePack(dir);
    c.change(pack, dir / "outside");
    std::string line = c.line;
    for (std::size_t at; (at = line.find('@')) != std::string::npos;)
      line.replace(at, 1, dir.path());
    const support::Result r = Site({pack, dir / "site"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "galvero-pack: " + line + "\n");
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"outside", "pack"}));
  }
}

TEST_F(PackSite, AnExistingOutdirIsReplacedOnlyWhenASiteAndAskedTo) {
  support::ScratchDir dir("packsite");
  const std::string pack = MakePack(dir);
  const std::string out = dir / "out";
  const std::string refused = "galvero-pack: " + out + ": ";

  // Someone's folder, asked to replace or not; a file.
  dir.Write("out/mine.txt", "mine\n");
  support::Result r = Site({pack, out});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            refused + "there already, and not empty (--replace replaces a site made before)\n");
  r = Site({"--replace", pack, out});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, refused +
                       "not a site galvero-pack made (no pack.json, index.html and pack/ at "
                       "its top), so not replaced\n");
  EXPECT_EQ(Tree(out), (std::map<std::string, std::string>{{"mine.txt", "mine\n"}}));
  fs::remove_all(out);
  dir.Write("out", "a file\n");
  r = Site({"--replace", pack, out});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, refused + "there already, and not a folder\n");
  fs::remove(out);

  // An empty folder is taken; a site made before is replaced when asked to, with all it held.
  dir.MakeDir("out");
  r = Site({pack, out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  dir.Write("out/added.html", "added since\n");
  r = Site({pack, out});
  EXPECT_EQ(r.exit_code, 1);
  dir.Write("pack/ansi/new.ans", "new art\r\n");
  r = Site({"--replace", pack, out});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(out + "/added.html"));
  EXPECT_EQ(Tree(out + "/pack"), Tree(pack));
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"out", "outside", "pack"}));

  // Never inside the pack, which a site made next would then carry.
  r = Site({pack, pack + "/site"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "galvero-pack: " + pack +
                       "/site: inside the pack, which the site would then "
                       "carry\n");
  EXPECT_FALSE(fs::exists(pack + "/site"));
}

// Errors of the check that are no danger to publish still make the site: galvero shows such a
// pack as it is, and so does the page.
TEST_F(PackSite, APackThatCannotRunAsIntendedStillMakesItsSiteWithAWarning) {
  support::ScratchDir dir("packsite");
  const std::string pack = MakePack(dir);
  fs::remove(pack + "/menufile/vorn2.vrn");
  const support::Result r = Site({pack + "/", dir / "site"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "galvero-pack: warning: " + pack +
                       " cannot run as intended (1 error: "
                       "galvero-pack check says which)\n");
  EXPECT_EQ(Tree(dir / "site/pack"), Tree(pack));
}

// A failure once the copying has begun takes the scratch folder with it.
TEST_F(PackSite, AFailureWhileCopyingLeavesNothing) {
  support::ScratchDir dir("packsite");
  const std::string pack = MakePack(dir);
  {
    // The disk full at the demo gallery's largest picture (130,010 bytes).
    support::FileSizeLimit limit(100000);
    const support::Result r = Site({pack, dir / "site"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err,
              "galvero-pack: the site's copy of " + pack + "/gifs/quarry.gif: File too large\n");
  }
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"outside", "pack"}));

  // A player that holds what no site may.
  const std::string pipe = Player() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const support::Result r = Site({pack, dir / "site"});
  fs::remove(pipe);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "galvero-pack: " + pipe +
                       ": not a regular file or folder: the player holds "
                       "only those\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"outside", "pack"}));
}

TEST_F(PackSite, NoPlayerInstalledIsOneLine) {
  support::ScratchDir dir("packsite");
  const std::string pack = MakePack(dir);
  fs::rename(Player(), Player() + ".away");
  const support::Result r = Site({pack, dir / "site"});
  fs::rename(Player() + ".away", Player());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "galvero-pack: no web player in " + Player() + " or " + *tree_ / "web-player" +
                       " (the galvero-web package installs it; in a build tree, ./run web build "
                       "makes it)\n");
  EXPECT_FALSE(fs::exists(dir / "site"));
}

}  // namespace
