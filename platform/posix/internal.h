// What the POSIX services share: the pack's root, held open (folders.cpp), which the files
// check changes against and a started program inherits. For platform/posix/ only.
#pragma once

#include <sys/stat.h>

#include <string>

namespace sys {

// The pack's root as an open folder (O_PATH); -1 when there is none.
int PackRootHandle();

// The folder of host path `path` as a handle (O_PATH) when it is within the pack's root, and the
// file's name in it; -1 with `err` (EACCES for a folder outside, or no name) otherwise. Changes
// are made through the handle, so the folder checked is the folder changed.
int OpenFolderInRoot(const std::string& path, std::string& leaf, int& err);

inline bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace sys
