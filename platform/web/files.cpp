// Host files in the browser: the page's file system in memory (web/host/files.js), shared by every
// program of the page, which holds the pack's files as the site serves them and keeps what the
// programs write for the visit. The rules of system/files.h are kept here, on its plain calls:
// changes only in folders within the pack's root, only to ordinary files that are not
// read-only, a rename never replacing another file. There are no links, FIFOs or devices.
#include "platform/system/files.h"

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/web/internal.h"

// The page's file system, through this program's process (web/host/programs.js): each call
// takes plain paths and gives a count, a descriptor or -code (files.js's error codes).
EM_JS(int, web_fs_node, (const char* path), { return Module.proc.node(UTF8ToString(path)); });
// The names in a folder, each ended by a 0 byte, in malloc'ed memory (free it); null when it
// is no folder.
EM_JS(char*, web_fs_list, (const char* path, int* bytes), {
  return Module.proc.list(UTF8ToString(path), bytes);
});
EM_JS(int, web_fs_open, (const char* path, int writing, int create), {
  return Module.proc.open(UTF8ToString(path), writing, create);
});
EM_JS(int, web_fs_read, (int file, void* data, int n), { return Module.proc.read(file, data, n); });
EM_JS(int, web_fs_write, (int file, const void* data, int n), {
  return Module.proc.write(file, data, n);
});
EM_JS(int, web_fs_close, (int file), { return Module.proc.close(file); });
EM_JS(int, web_fs_delete, (const char* path), { return Module.proc.remove(UTF8ToString(path)); });
EM_JS(int, web_fs_rename, (const char* path, const char* name), {
  return Module.proc.rename(UTF8ToString(path), UTF8ToString(name));
});

namespace sys {

namespace web {

Node NodeAt(const std::string& plain) {
  switch (web_fs_node(plain.c_str())) {
    case 1: return Node::kFolder;
    case 2: return Node::kFile;
    case 3: return Node::kReadOnlyFile;
    case 4: return Node::kProgram;
    default: return Node::kNone;
  }
}

int ErrnoOf(int code) {
  switch (code) {
    case 1: return ENOENT;
    case 2: return ENOTDIR;
    case 3: return EACCES;
    case 4: return EEXIST;
    case 5: return EISDIR;
    case 6: return EBADF;
    case 7: return EMFILE;
    case 8: return ENOSPC;
    default: return EIO;
  }
}

int OpenFolder(const std::string& plain, int& file) {
  if (NodeAt(plain) != Node::kFolder) return ENOTDIR;
  const int r = web_fs_open(plain.c_str(), 0, 0);
  if (r < 0) return ErrnoOf(-r);
  file = r;
  return 0;
}

}  // namespace web

namespace {

using web::Node;

bool Regular(Node n) { return n == Node::kFile || n == Node::kReadOnlyFile || n == Node::kProgram; }

// The folder of `plain` when files in it may change, and the name in it; else the errno.
int ChangeableFolder(const std::string& plain, std::string& dir) {
  const std::string name = web::NameOf(plain);
  if (name.empty() || name == "." || name == "..") return EACCES;
  dir = web::FolderOf(plain);
  const Node at = web::NodeAt(dir);
  if (at == Node::kNone) return ENOENT;
  if (at != Node::kFolder) return ENOTDIR;
  return web::InRoot(dir) ? 0 : EACCES;
}

}  // namespace

bool Exists(const std::string& path) { return web::NodeAt(web::Absolute(path)) != Node::kNone; }

bool IsFolder(const std::string& path) {
  return web::NodeAt(web::Absolute(path)) == Node::kFolder;
}

bool ListFolder(const std::string& dir, std::vector<std::string>& names) {
  int bytes = 0;
  char* list = web_fs_list(web::Absolute(dir).c_str(), &bytes);
  if (list == nullptr) return false;
  names.emplace_back(".");
  names.emplace_back("..");
  for (int at = 0; at < bytes;) {
    const std::string name(list + at);
    at += static_cast<int>(name.size()) + 1;
    names.push_back(name);
  }
  std::free(list);
  return true;
}

int Inspect(const std::string& path, Kind& kind) {
  kind = Kind{};
  const Node n = web::NodeAt(web::Absolute(path));
  if (n == Node::kNone) return ENOENT;
  kind.folder = n == Node::kFolder;
  kind.regular = Regular(n);
  kind.executable = n == Node::kProgram;
  return 0;
}

int OpenForReading(const std::string& path, int& file) {
  const std::string plain = web::Absolute(path);
  const Node n = web::NodeAt(plain);
  if (n == Node::kNone) return ENOENT;
  if (!Regular(n)) return EACCES;
  const int r = web_fs_open(plain.c_str(), 0, 0);
  if (r < 0) return web::ErrnoOf(-r);
  file = r;
  return 0;
}

int OpenForWriting(const std::string& path, bool create, int& file) {
  file = -1;
  const std::string plain = web::Absolute(path);
  std::string dir;
  if (int err = ChangeableFolder(plain, dir)) return err;
  const Node n = web::NodeAt(plain);
  if (n == Node::kNone && !create) return ENOENT;
  // Folders, the installation's programs and read-only files are not written.
  if (n != Node::kNone && n != Node::kFile) return EACCES;
  const int r = web_fs_open(plain.c_str(), 1, create ? 1 : 0);
  if (r < 0) return web::ErrnoOf(-r);
  file = r;
  return 0;
}

int ReadFile(int file, void* data, std::size_t n, std::size_t& got) {
  got = 0;
  const int r = web_fs_read(file, data, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
  if (r < 0) return web::ErrnoOf(-r);
  got = static_cast<std::size_t>(r);
  return 0;
}

int WriteFile(int file, const void* data, std::size_t n) {
  const int r = web_fs_write(file, data, static_cast<int>(std::min<std::size_t>(n, 1 << 30)));
  return r < 0 ? web::ErrnoOf(-r) : 0;
}

int CloseFile(int file) {
  const int r = web_fs_close(file);
  return r < 0 ? web::ErrnoOf(-r) : 0;
}

int ChangeAllowed(const std::string& path) {
  std::string dir;
  return ChangeableFolder(web::Absolute(path), dir);
}

int DeleteFile(const std::string& path) {
  const std::string plain = web::Absolute(path);
  std::string dir;
  if (int err = ChangeableFolder(plain, dir)) return err;
  const Node n = web::NodeAt(plain);
  if (n == Node::kNone) return ENOENT;
  if (n != Node::kFile) return EACCES;
  const int r = web_fs_delete(plain.c_str());
  return r < 0 ? web::ErrnoOf(-r) : 0;
}

int RenameFile(const std::string& path, const std::string& new_name) {
  const std::string plain = web::Absolute(path);
  std::string dir;
  if (int err = ChangeableFolder(plain, dir)) return err;
  if (new_name.empty() || new_name == "." || new_name == ".." ||
      new_name.find('/') != std::string::npos) {
    return EACCES;
  }
  if (web::NodeAt(plain) == Node::kNone) return ENOENT;
  if (web::NodeAt(web::Absolute(dir + "/" + new_name)) != Node::kNone) return EEXIST;
  const int r = web_fs_rename(plain.c_str(), new_name.c_str());
  return r < 0 ? web::ErrnoOf(-r) : 0;
}

}  // namespace sys
