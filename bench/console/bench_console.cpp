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
#include "tests/support/bench_art.h"

namespace {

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

using benchart::MakeArtStream;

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
