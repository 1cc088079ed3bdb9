// The PC's shared facts against tables of their own in tests/machine/data, each transcribed
// from a published source its header names: the DAC each mode set loads, the BIOS key codes
// and the ANSI colour order. Every entry is compared; a wrong one fails with its name.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "machine/colours.h"
#include "machine/dac.h"
#include "machine/keys.h"

namespace {

using Row = std::vector<std::string>;

// A table's data lines, each split at white space; comments (#) and blank lines are dropped.
std::vector<Row> Rows(const std::string& file) {
  std::vector<Row> rows;
  std::ifstream in(std::string(FACTS_DIR) + "/" + file);
  EXPECT_TRUE(in) << "cannot read " << FACTS_DIR << "/" << file;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    Row row;
    for (std::string word; words >> word;) row.push_back(word);
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

std::vector<int> Numbers(const Row& row) {
  std::vector<int> out;
  for (std::size_t i = 1; i < row.size(); ++i) out.push_back(std::stoi(row[i]));
  return out;
}

std::string Rgb(int r, int g, int b) {
  return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// Each file names the modes whose mode set loads it ("modes"), the text modes' palette
// registers ("palette"), then the 256 entries: number, red, green, blue, name.
TEST(DefaultDac, IsTheBiosTableOfEachMode) {
  std::set<int> checked;
  for (const char* file : {"dac_mode3.txt", "dac_mode7.txt", "dac_mode19.txt"}) {
    std::vector<int> modes, regs;
    int entries = 0;
    for (const Row& row : Rows(file)) {
      if (row[0] == "modes") {
        modes = Numbers(row);
        continue;
      }
      if (row[0] == "palette") {
        regs = Numbers(row);
        continue;
      }
      ASSERT_GE(row.size(), 5u) << file << ": " << row[0];
      const int entry = std::stoi(row[0]);
      ASSERT_EQ(entry, entries) << file << ": the entries go in order";
      const int r = std::stoi(row[1]), g = std::stoi(row[2]), b = std::stoi(row[3]);
      std::string name = row[4];
      for (std::size_t i = 5; i < row.size(); ++i) name += " " + row[i];
      for (int mode : modes) {
        const machine::DacTable& dac = machine::DefaultDac(mode);
        const int gr = dac[entry * 3], gg = dac[entry * 3 + 1], gb = dac[entry * 3 + 2];
        if (gr != r || gg != g || gb != b) {
          ADD_FAILURE() << "mode " << mode << " DAC entry " << entry << " (" << name
                        << "): want " << Rgb(r, g, b) << ", got " << Rgb(gr, gg, gb);
        }
      }
      ++entries;
    }
    ASSERT_FALSE(modes.empty()) << file << " names no mode";
    EXPECT_EQ(entries, 256) << file;
    for (int mode : modes) {
      checked.insert(mode);
      if (regs.empty()) continue;
      ASSERT_EQ(regs.size(), 16u) << file;
      for (int k = 0; k < 16; ++k) {
        const int got = machine::TextPaletteRegs(mode)[k];
        if (got != regs[k]) {
          ADD_FAILURE() << "mode " << mode << " palette register " << k << ": want " << regs[k]
                        << ", got " << got;
        }
      }
    }
  }
  for (int mode = 0; mode < 256; ++mode) {
    if (machine::ModeExists(mode)) {
      EXPECT_TRUE(checked.count(mode)) << "mode " << mode << " has no table here";
    }
  }
}

// INT 16h's AH/AL as the DOS key stream carries it: functions 07h and 08h give the character,
// or 0 and then the scan code when AL is 0 or E0h. "-": the BIOS stores nothing.
machine::KeyCode StreamCode(const std::string& cell) {
  if (cell == "-") return machine::kNone;
  EXPECT_TRUE(cell.size() == 5 && cell[2] == '/') << "not AH/AL: " << cell;
  const int scan = std::stoi(cell.substr(0, 2), nullptr, 16);
  const int ascii = std::stoi(cell.substr(3, 2), nullptr, 16);
  if (ascii == 0 || ascii == 0xE0) return static_cast<machine::KeyCode>(machine::kExtended | scan);
  return static_cast<machine::KeyCode>(ascii);
}

std::string Show(machine::KeyCode code) {
  if (code == machine::kNone) return "nothing";
  if (code & machine::kExtended) return "0," + std::to_string(code & 0xFF);
  return std::to_string(code);
}

// Each line: the key's script name, then AH/AL alone and with Shift, Ctrl, Alt. Ctrl+Break is
// left out (it travels out of band), so the break row is the one not checked here.
TEST(KeyTable, IsTheBiosInt16Table) {
  std::map<std::string, const machine::KeyRow*> by_name;
  for (const machine::KeyRow& row : machine::KeyTable()) by_name[row.name] = &row;
  std::set<std::string> seen;
  const char* held[4] = {"", "Shift+", "Ctrl+", "Alt+"};
  for (const Row& line : Rows("int16_enhanced.txt")) {
    ASSERT_EQ(line.size(), 5u) << line[0];
    const auto it = by_name.find(line[0]);
    if (it == by_name.end()) {
      ADD_FAILURE() << "INT 16h has key " << line[0] << "; the key table has no row for it";
      continue;
    }
    seen.insert(line[0]);
    const machine::KeyRow& row = *it->second;
    const machine::KeyCode got[4] = {row.plain, row.shift, row.ctrl, row.alt};
    for (int m = 0; m < 4; ++m) {
      const machine::KeyCode want = StreamCode(line[1 + m]);
      if (got[m] != want) {
        ADD_FAILURE() << held[m] << row.label << (m ? "" : " alone") << ": INT 16h gives "
                      << line[1 + m] << ", so want " << Show(want) << ", got " << Show(got[m]);
      }
    }
  }
  for (const machine::KeyRow& row : machine::KeyTable()) {
    if (std::string(row.name) != "break" && !seen.count(row.name)) {
      ADD_FAILURE() << "key " << row.name << " has no INT 16h line to check it against";
    }
  }
}

// SGR n and VGA colour v are the same colour when they mix the same primaries.
TEST(AnsiColours, FollowEcma48sOrder) {
  std::map<std::string, std::pair<int, std::string>> vga_of_mix;
  std::map<int, std::string> vga_name;
  std::vector<Row> sgr;
  for (const Row& row : Rows("sgr_colours.txt")) {
    ASSERT_EQ(row.size(), 4u) << row[0];
    if (row[0] == "vga") {
      vga_of_mix[row[3]] = {std::stoi(row[1]), row[2]};
      vga_name[std::stoi(row[1])] = row[2];
    } else if (row[0] == "sgr") {
      sgr.push_back(row);
    }
  }
  ASSERT_EQ(vga_of_mix.size(), 8u);
  ASSERT_EQ(sgr.size(), 8u);
  for (const Row& s : sgr) {
    const int n = std::stoi(s[1]) - 30;
    ASSERT_TRUE(n >= 0 && n < 8) << s[1];
    ASSERT_TRUE(vga_of_mix.count(s[3])) << s[3];
    const auto& [vga, name] = vga_of_mix.at(s[3]);
    const int got = machine::kAnsiToVga[n];
    if (got != vga) {
      ADD_FAILURE() << "SGR " << s[1] << " (" << s[2] << "): want VGA colour " << vga << " ("
                    << name << "), got " << got << " (" << vga_name[got] << ")";
    }
    if (machine::VgaToAnsi(vga) != n) {
      ADD_FAILURE() << "VGA colour " << vga << " (" << name << "): want SGR " << s[1]
                    << ", got SGR " << 30 + machine::VgaToAnsi(vga);
    }
  }
}

}  // namespace
