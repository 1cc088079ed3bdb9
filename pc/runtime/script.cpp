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

}  // namespace

bool ParseScript(std::string_view text, std::vector<ScriptCommand>& out, std::string& error) {
  out.clear();
  int line_no = 0;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;

    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;

    auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    const std::vector<std::string_view> w = machine::Words(line);
    const std::string_view name = w[0];
    const std::string_view rest = Trim(line.substr(name.size()));
    ScriptCommand cmd;
    cmd.line = line_no;

    if (name == "wait") {
      cmd.kind = ScriptCommand::kWait;
      if (w.size() != 2 || !ParseSeconds(w[1], cmd.seconds)) {
        return fail("wait takes one number of seconds");
      }
    } else if (name == "key") {
      cmd.kind = ScriptCommand::kKeys;
      if (w.size() < 2) return fail("key needs at least one key");
      for (std::size_t i = 1; i < w.size(); ++i) {
        std::string bytes, why;
        if (!machine::KeyNameBytes(w[i], bytes, why)) return fail(why);
        cmd.bytes += bytes;
      }
    } else if (name == "type") {
      cmd.kind = ScriptCommand::kKeys;
      // The rest of the line after one separating blank, inner and trailing blanks kept.
      std::string_view typed = raw;
      if (!typed.empty() && typed.back() == '\r') typed.remove_suffix(1);
      while (!typed.empty() && IsBlank(typed.front())) typed.remove_prefix(1);
      typed.remove_prefix(std::min(typed.size(), name.size() + 1));
      if (typed.empty()) return fail("type needs text");
      std::string why;
      if (!machine::TypedBytes(typed, cmd.bytes, why)) return fail(why);
    } else if (name == "mode") {
      cmd.kind = ScriptCommand::kMode;
      if (w.size() < 2 || w.size() > 3) return fail("mode takes a mode number and a timeout");
      // A plain decimal number: no sign, no leading zero ("03" is refused), nothing after it.
      const std::string_view word = w[1];
      int mode = -1;
      const bool plain = !word.empty() && word[0] >= '0' && word[0] <= '9' &&
                         (word[0] != '0' || word.size() == 1);
      const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), mode);
      if (!plain || ec != std::errc() || end != word.data() + word.size() ||
          !machine::ModeExists(mode)) {
        return fail("mode must be 0, 1, 2, 3, 7 (text) or 19 (picture), not \"" +
                    std::string(word) + "\"");
      }
      cmd.mode = mode;
      if (w.size() == 3 && !ParseSeconds(w[2], cmd.timeout_s)) {
        return fail("bad timeout \"" + std::string(w[2]) + "\"");
      }
    } else if (name == "quiet") {
      cmd.kind = ScriptCommand::kQuiet;
      if (w.size() < 2 || w.size() > 3 || !ParseSeconds(w[1], cmd.seconds)) {
        return fail("quiet takes a number of seconds and a timeout");
      }
      if (w.size() == 3 && !ParseSeconds(w[2], cmd.timeout_s)) {
        return fail("bad timeout \"" + std::string(w[2]) + "\"");
      }
    } else if (name == "shot") {
      cmd.kind = ScriptCommand::kShot;
      if (rest.empty()) return fail("shot needs a file name");
      if (!EndsWithPng(rest)) return fail("shot saves PNG files: the name must end in .png");
      cmd.path = std::string(rest);
    } else if (name == "text") {
      cmd.kind = ScriptCommand::kText;
      if (rest.empty()) return fail("text needs a file name");
      cmd.path = std::string(rest);
    } else {
      return fail("unknown command \"" + std::string(name) + "\"");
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
