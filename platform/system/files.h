// The system layer's files, by host path: what is there, a folder's names, files opened,
// read, written, deleted and renamed. The platform resolves DOS names onto these and maps the
// errors (errno values) to DOS's.
//
// A pack is someone else's data: a file is created, written, deleted or renamed only when the
// folder it is in is the pack's root or below it (system/folders.h), never through a link in
// its place or a second name of it, and only when it is a regular file; anything else is
// EACCES and nothing is touched. Reading follows links anywhere, but opens regular files only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sys {

bool Exists(const std::string& path);    // anything, a link itself included
bool IsFolder(const std::string& path);  // a folder, through links

// The names in folder `dir` ("" is the current one), "." and ".." included, in the host's
// order; false when it cannot be read.
bool ListFolder(const std::string& dir, std::vector<std::string>& names);

struct Kind {
  bool folder = false;
  bool regular = false;     // an ordinary file (not a folder, device or pipe)
  bool executable = false;  // the host would run it
};
int Inspect(const std::string& path, Kind& kind);  // through links; 0 or the errno

// Opens a regular file for reading (a FIFO or device is refused without being opened), or
// within the pack's root for reading and writing, created when `create` and missing, and
// truncated when `create` once it is known to be a regular file that may be written (a
// read-only one, without any write bit, may not be, whoever runs the program). 0 with `file`,
// or the errno.
int OpenForReading(const std::string& path, int& file);
int OpenForWriting(const std::string& path, bool create, int& file);

// One read of up to `n` bytes (`got` 0 at the end); all of `n` written; 0 or the errno.
int ReadFile(int file, void* data, std::size_t n, std::size_t& got);
int WriteFile(int file, const void* data, std::size_t n);
int CloseFile(int file);

// 0 when the file at `path` is in a folder within the pack's root (and so may change), else the
// errno (EACCES outside it).
int ChangeAllowed(const std::string& path);

// Deletes a file (a link itself): not a folder or a link to one, nor a read-only file.
int DeleteFile(const std::string& path);

// Renames the file at `path` to `new_name` in its own folder, never replacing another (EEXIST).
int RenameFile(const std::string& path, const std::string& new_name);

}  // namespace sys
