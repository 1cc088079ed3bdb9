// FilterForTerminal, the path every byte of console text takes on an ordinary terminal: the demo
// pack's two art files (CP437 blocks and SGR runs) and plain ASCII text (an info page), each
// repeated to 4 MB and given in 4 KB writes as doscmd's `type` gives them. Throughput is
// counted in input bytes.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/filters.h"
#include "tests/support/files.h"

namespace {

constexpr std::size_t kStreamBytes = 4 << 20;
constexpr std::size_t kChunk = 4096;

std::string Repeated(const std::string& unit) {
  std::string s;
  s.reserve(kStreamBytes + unit.size());
  while (s.size() < kStreamBytes) s += unit;
  return s;
}

void Filter(benchmark::State& state, const std::string& in) {
  std::string out;
  for (auto _ : state) {
    platform_internal::TerminalTextFilter f;
    for (std::size_t pos = 0; pos < in.size(); pos += kChunk) {
      out.clear();
      platform_internal::FilterForTerminal(f, std::string_view(in).substr(pos, kChunk), out);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_FilterArt(benchmark::State& state) {
  static const std::string art =
      Repeated(support::ReadFile(std::string(DEMO_PACK_DIR) + "/ansi/thistle.ans") +
               support::ReadFile(std::string(DEMO_PACK_DIR) + "/ansi/cobble.ans"));
  Filter(state, art);
}
BENCHMARK(BM_FilterArt)->Unit(benchmark::kMillisecond);

void BM_FilterText(benchmark::State& state) {
  static const std::string text = Repeated(
      "The pack's info viewer shows pages of plain text like this one, seventy-odd columns\r\n");
  Filter(state, text);
}
BENCHMARK(BM_FilterText)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
