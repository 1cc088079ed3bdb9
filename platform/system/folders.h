// The system layer's current directory and the pack's root (the folder that changes are
// confined to, system/files.h).
#pragma once

#include <string>
#include <vector>

namespace sys {

// Makes the folder `path` the current directory: 0 or the errno.
int EnterFolder(const std::string& path);

// The current directory as the host has it, links resolved: 0 or the errno.
int CurrentFolder(std::string& path);

// Whether `a` and `b` are the same folder (or file) now.
bool SameFolder(const std::string& a, const std::string& b);

// Holds the pack's root for the rest of the program: the folder a parent handed down
// (kPackRootFdVariable), else the one kPackRootVariable names, else the current directory.
// Moving the folder or putting a link in its place later does not move the root. A root that
// cannot be had is none: nothing may change.
void TakePackRoot();

// The current directory becomes the pack's root, held, and named by its real path in
// kPackRootVariable for the programs started from here: 0 or the errno.
int FixPackRoot();

// The folders where the installation keeps the native counterparts of DOS programs: the running
// program's own first, then the installed tree's helpers folder.
std::vector<std::string> ProgramFolders();

}  // namespace sys
