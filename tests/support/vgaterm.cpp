/*
 * Turns a test's description of a headless run into a command line, runs it and gathers what it
 * left behind. The script is written before the start and the dumps are read after the end, with
 * one path rule locating them all.
 */
#include "tests/support/vgaterm.h"

#include <cstdio>

#include "tests/support/files.h"

namespace support {
namespace {

// `name` in the run's directory, unless absolute.
std::string InRunDir(const Headless& h, const std::string& name) {
  if (name.empty() || name[0] == '/' || h.run.cwd.empty()) return name;
  return h.run.cwd + "/" + name;
}

}  // namespace

Command HeadlessCommand(const Headless& h) {
  Command c = h.run;
  c.argv = {h.vgaterm, "--headless"};
  if (h.timeout_s > 0) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", h.timeout_s);
    c.argv.insert(c.argv.end(), {"--timeout", seconds});
  }
  if (!h.script.empty()) {
    // Written at the path as the test sees it, but passed by its plain name, which the child
    // resolves from its own directory.
    WriteFile(InRunDir(h, h.script_file), h.script);
    c.argv.insert(c.argv.end(), {"--script", h.script_file});
  }
  if (!h.shot.empty()) c.argv.insert(c.argv.end(), {"--shot", h.shot});
  if (!h.text.empty()) c.argv.insert(c.argv.end(), {"--text", h.text});
  c.argv.insert(c.argv.end(), h.options.begin(), h.options.end());
  c.argv.push_back("--");
  c.argv.insert(c.argv.end(), h.program.begin(), h.program.end());
  if (!c.clean_env) c.unset.insert(c.unset.end(), {"DISPLAY", "WAYLAND_DISPLAY"});
  return c;
}

HeadlessResult RunHeadless(const Headless& h) {
  HeadlessResult r;
  const int limit_ms = static_cast<int>(((h.timeout_s > 0 ? h.timeout_s : 30) + 30) * 1000);
  // Assigns only the base part; text and shot stay empty unless asked for.
  static_cast<Result&>(r) = Run(HeadlessCommand(h), limit_ms);
  if (!h.text.empty()) r.text = ReadFile(InRunDir(h, h.text));
  if (!h.shot.empty()) ReadPng(InRunDir(h, h.shot), r.shot);
  return r;
}

}  // namespace support
