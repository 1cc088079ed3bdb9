// The current directory and the pack's root in the browser: both are this program's own, kept
// by its process on the page (web/host/programs.js), which a program it starts inherits, as a
// process inherits its current directory and its root. The installation's programs are in a
// folder of the page's file system outside the pack.
#include "platform/system/folders.h"

#include <emscripten.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/web/internal.h"

EM_JS(char*, web_current_folder, (), { return Module.proc.stringOut(Module.proc.cwd); });
EM_JS(void, web_enter_folder, (const char* path), { Module.proc.cwd = UTF8ToString(path); });
EM_JS(char*, web_root, (), { return Module.proc.stringOut(Module.proc.root); });
EM_JS(void, web_fix_root, (), { Module.proc.root = Module.proc.cwd; });
EM_JS(char*, web_programs_folder, (), { return Module.proc.stringOut(Module.proc.programs); });

namespace sys {

namespace web {

namespace {

std::string TakeString(char* s) {
  std::string out = s != nullptr ? s : "";
  std::free(s);
  return out;
}

}  // namespace

std::string Absolute(const std::string& path) {
  std::string whole = !path.empty() && path[0] == '/' ? path : TakeString(web_current_folder()) + "/" + path;
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= whole.size();) {
    std::size_t next = whole.find('/', at);
    if (next == std::string::npos) next = whole.size();
    const std::string part = whole.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string plain;
  for (const std::string& part : parts) plain += "/" + part;
  return plain.empty() ? "/" : plain;
}

std::string FolderOf(const std::string& plain) {
  const std::size_t slash = plain.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : plain.substr(0, slash);
}

std::string NameOf(const std::string& plain) {
  const std::size_t slash = plain.rfind('/');
  return slash == std::string::npos ? plain : plain.substr(slash + 1);
}

bool InRoot(const std::string& dir) {
  const std::string root = TakeString(web_root());
  if (root.empty()) return false;
  if (root == "/" || dir == root) return true;
  return dir.size() > root.size() && dir.compare(0, root.size(), root) == 0 &&
         dir[root.size()] == '/';
}

}  // namespace web

int EnterFolder(const std::string& path) {
  const std::string plain = web::Absolute(path);
  switch (web::NodeAt(plain)) {
    case web::Node::kFolder: web_enter_folder(plain.c_str()); return 0;
    case web::Node::kNone: return ENOENT;
    default: return ENOTDIR;
  }
}

int CurrentFolder(std::string& path) {
  path = web::TakeString(web_current_folder());
  return 0;
}

bool SameFolder(const std::string& a, const std::string& b) {
  const std::string pa = web::Absolute(a);
  return pa == web::Absolute(b) && web::NodeAt(pa) != web::Node::kNone;
}

// The root is the one the program that started this one had (web/host/programs.js).
void TakePackRoot() {}

int FixPackRoot() {
  web_fix_root();
  return 0;
}

std::vector<std::string> ProgramFolders() { return {web::TakeString(web_programs_folder())}; }

}  // namespace sys
