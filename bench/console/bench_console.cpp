// The console driver against libvterm on the same ANSI-art-like stream: CP437 blocks and text,
// frequent colour changes, cursor moves, lines that wrap at column 80 and scroll. Both get the
// stream in 4 KB writes; libvterm gets it converted to UTF-8 and keeps a screen of cells, as the
// driver keeps the text memory. Throughput is counted in bytes of the CP437 stream for both.
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdint>
#include <random>
#include <string>

#include "pc/adapter/console.h"

namespace {

constexpr std::size_t kStreamBytes = 4 << 20;
constexpr std::size_t kChunk = 4096;

// CP437 0x80-0xFF in UTF-8 (from Python's cp437 codec).
const char* const kCp437High[128] = {
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// An art-like stream: each line is segments of one colour, blocks or words, with column skips;
// most lines fill all 80 columns and wrap, the rest end in CR LF. Now and then a cursor
// placement or save/restore, as art that draws in two passes does.
std::string MakeArtStream() {
  static const unsigned char kBlocks[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF,
                                          0xC4, 0xCD, 0xB3, 0xBA, 0xDA, 0xBF, 0xC0, 0xD9};
  static const char kWords[] = "the quick brown fox jumps over a lazy dog ";
  std::mt19937 rng(12345);
  std::string s;
  s.reserve(kStreamBytes + 1024);
  while (s.size() < kStreamBytes) {
    if (rng() % 16 == 0)
      s += "\x1b[" + std::to_string(1 + rng() % 25) + ";" + std::to_string(1 + rng() % 80) + "H";
    if (rng() % 32 == 0) s += (rng() % 2) ? "\x1b[s" : "\x1b[u";
    int col = 0;
    const int width = rng() % 4 == 0 ? 20 + static_cast<int>(rng() % 60) : 80;
    while (col < width) {
      switch (rng() % 4) {
        case 0:
          s += "\x1b[0;" + std::to_string(30 + rng() % 8) + ";" + std::to_string(40 + rng() % 8) + "m";
          break;
        case 1:
          s += "\x1b[1;" + std::to_string(30 + rng() % 8) + "m";
          break;
        case 2:
          s += "\x1b[" + std::to_string(30 + rng() % 8) + "m";
          break;
        default:
          break;
      }
      const int run = std::min<int>(width - col, 1 + static_cast<int>(rng() % 12));
      if (rng() % 6 == 0) {
        s += "\x1b[" + std::to_string(run) + "C";
      } else if (rng() % 3 == 0) {
        const std::size_t at = rng() % (sizeof kWords - 1 - 12);
        s.append(kWords + at, static_cast<std::size_t>(run));
      } else {
        for (int i = 0; i < run; ++i) s += static_cast<char>(kBlocks[rng() % sizeof kBlocks]);
      }
      col += run;
    }
    if (width < 80) s += "\r\n";
  }
  return s;
}

std::string ToUtf8(const std::string& cp437) {
  std::string out;
  out.reserve(cp437.size() * 2);
  for (char c : cp437) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out += c;
    else
      out += kCp437High[b - 0x80];
  }
  return out;
}

const std::string& Stream() {
  static const std::string s = MakeArtStream();
  return s;
}

void BM_Console(benchmark::State& state) {
  const std::string& in = Stream();
  vga::State s;
  vga::SetMode(s, vga::kTextMode);
  vga::Console con(s);
  const auto* data = reinterpret_cast<const std::uint8_t*>(in.data());
  for (auto _ : state) {
    for (std::size_t pos = 0; pos < in.size(); pos += kChunk)
      con.Write(data + pos, std::min(kChunk, in.size() - pos));
    benchmark::DoNotOptimize(s.text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Console)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  const std::string utf8 = ToUtf8(Stream());
  VTerm* vt = vterm_new(vga::kRows, vga::kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    for (std::size_t pos = 0; pos < utf8.size(); pos += kChunk)
      vterm_input_write(vt, utf8.data() + pos, std::min(kChunk, utf8.size() - pos));
    benchmark::ClobberMemory();
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Stream().size()));
  // The UTF-8 text libvterm actually parsed is longer; its own rate, for reference.
  state.counters["utf8_bytes_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * utf8.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
