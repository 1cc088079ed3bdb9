// What the browser's services share: paths as the page's file system takes them, and the
// process this program is on the page (web/host/programs.js). For platform/web/ only.
//
// The page has one file system in memory (web/host/files.js), shared by every program it runs;
// each program keeps its own current directory and pack root there, as a process does. It has
// no links, so a path is made plain by taking "." and ".." as they are written.
#pragma once

#include <string>

namespace sys::web {

// `path` against the current directory, plain: absolute, without ".", ".." or empty parts
// ("/" alone for the top).
std::string Absolute(const std::string& path);

// The folder part of a plain path ("/" for a name at the top) and its last name.
std::string FolderOf(const std::string& plain);
std::string NameOf(const std::string& plain);

// Whether the plain folder `dir` is the pack's root or below it: only there may files change.
bool InRoot(const std::string& dir);

// What a plain path is on the page's file system.
enum class Node { kNone, kFolder, kFile, kReadOnlyFile, kProgram };
Node NodeAt(const std::string& plain);

// Opens the plain folder for reading, as a descriptor whose reads fail (EISDIR): 0 or the
// errno.
int OpenFolder(const std::string& plain, int& file);

// The errno of an error code of the page's file system (web/host/files.js's codes).
int ErrnoOf(int code);

}  // namespace sys::web
