#include "pc/runtime/script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "machine/keys.h"
#include "machine/screen.h"
#include "machine/text.h"

namespace vgaterm {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A non-negative decimal number of seconds, at most a day.
bool ParseSeconds(std::string_view word, double& out) {
  const char* end = word.data() + word.size();
  auto [p, ec] = std::from_chars(word.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out) && out >= 0 && out <= 86400;
}

bool EndsWithPng(std::string_view path) {
  if (path.size() < 5) return false;
  std::string ext(path.substr(path.size() - 4));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".png";
}

// A command line as its parser sees it.
struct Line {
  std::vector<std::string_view> words;  // the command's name first
  std::string_view rest;                // what follows the name, trimmed
  std::string_view raw;                 // the line as written
};

// Each parser fills in its command from `line`; an empty string, or what is wrong.
std::string ParseWait(const Line& line, ScriptCommand& cmd) {
  const auto& w = line.words;
  if (w.size() != 2 || !ParseSeconds(w[1], cmd.seconds)) return "wait takes one number of seconds";
  return {};
}

std::string ParseKey(const Line& line, ScriptCommand& cmd) {
  const auto& w = line.words;
  if (w.size() < 2) return "key needs at least one key";
  for (std::size_t i = 1; i < w.size(); ++i) {
    std::string bytes, why;
    if (!machine::KeyNameBytes(w[i], bytes, why)) return why;
    cmd.bytes += bytes;
  }
  return {};
}

std::string ParseType(const Line& line, ScriptCommand& cmd) {
  // The rest of the line after one separating blank, inner and trailing blanks kept.
  std::string_view typed = line.raw;
  if (!typed.empty() && typed.back() == '\r') typed.remove_suffix(1);
  while (!typed.empty() && IsBlank(typed.front())) typed.remove_prefix(1);
  typed.remove_prefix(std::min(typed.size(), line.words[0].size() + 1));
  if (typed.empty()) return "type needs text";
  std::string why;
  if (!machine::TypedBytes(typed, cmd.bytes, why)) return why;
  return {};
}

// An optional timeout after the command's first argument.
std::string ParseTimeout(const Line& line, ScriptCommand& cmd) {
  const auto& w = line.words;
  if (w.size() == 3 && !ParseSeconds(w[2], cmd.timeout_s)) {
    return "bad timeout \"" + std::string(w[2]) + "\"";
  }
  return {};
}

std::string ParseMode(const Line& line, ScriptCommand& cmd) {
  const auto& w = line.words;
  if (w.size() < 2 || w.size() > 3) return "mode takes a mode number and a timeout";
  // A plain decimal number: no sign, no leading zero ("03" is refused), nothing after it.
  const std::string_view word = w[1];
  int mode = -1;
  const bool plain = !word.empty() && word[0] >= '0' && word[0] <= '9' &&
                     (word[0] != '0' || word.size() == 1);
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), mode);
  if (!plain || ec != std::errc() || end != word.data() + word.size() ||
      !machine::ModeExists(mode)) {
    return "mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"" + std::string(word) +
           "\"";
  }
  cmd.mode = mode;
  return ParseTimeout(line, cmd);
}

std::string ParseQuiet(const Line& line, ScriptCommand& cmd) {
  const auto& w = line.words;
  if (w.size() < 2 || w.size() > 3 || !ParseSeconds(w[1], cmd.seconds)) {
    return "quiet takes a number of seconds and a timeout";
  }
  return ParseTimeout(line, cmd);
}

std::string ParseShot(const Line& line, ScriptCommand& cmd) {
  if (line.rest.empty()) return "shot needs a file name";
  if (!EndsWithPng(line.rest)) return "shot saves PNG files: the name must end in .png";
  cmd.path = std::string(line.rest);
  return {};
}

std::string ParseText(const Line& line, ScriptCommand& cmd) {
  if (line.rest.empty()) return "text needs a file name";
  cmd.path = std::string(line.rest);
  return {};
}

struct Command {
  std::string_view name;
  ScriptCommand::Kind kind;
  std::string (*parse)(const Line& line, ScriptCommand& cmd);
};

// The commands, as script.h lists them.
constexpr Command kCommands[] = {
    {"wait", ScriptCommand::kWait, ParseWait},   {"key", ScriptCommand::kKeys, ParseKey},
    {"type", ScriptCommand::kKeys, ParseType},   {"mode", ScriptCommand::kMode, ParseMode},
    {"quiet", ScriptCommand::kQuiet, ParseQuiet}, {"shot", ScriptCommand::kShot, ParseShot},
    {"text", ScriptCommand::kText, ParseText},
};

// One command line (not blank, no comment) into `cmd`; an empty string, or what is wrong.
std::string ParseCommand(std::string_view raw, std::string_view trimmed, ScriptCommand& cmd) {
  Line line{machine::Words(trimmed), {}, raw};
  const std::string_view name = line.words[0];
  line.rest = Trim(trimmed.substr(name.size()));
  for (const Command& c : kCommands) {
    if (c.name != name) continue;
    cmd.kind = c.kind;
    return c.parse(line, cmd);
  }
  return "unknown command \"" + std::string(name) + "\"";
}

}  // namespace

bool ParseScript(std::string_view text, std::vector<ScriptCommand>& out, std::string& error) {
  out.clear();
  int line_no = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    ScriptCommand cmd;
    cmd.line = line_no;
    if (const std::string wrong = ParseCommand(raw, line, cmd); !wrong.empty()) {
      error = "line " + std::to_string(line_no) + ": " + wrong;
      return false;
    }
    out.push_back(std::move(cmd));
  }
  return true;
}

bool LoadScript(const std::string& path, std::vector<ScriptCommand>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  if (!ParseScript(ss.str(), out, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

}  // namespace vgaterm
