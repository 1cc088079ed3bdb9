// Whether a scaled line of a two-colour frame is even: every run of lit source pixels should
// cover as many screen pixels as its length times the scale, whichever phase it starts at.
// Nearest sampling misses by up to a whole pixel (a column 1 or 2 pixels wide); a linear
// filter spreads an edge over two pixels but keeps the sum.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace evenness {

// `lit`: the source line; `share`: each screen pixel's share of the lit colour (0 to 1), the
// line scaled to share.size() pixels. Only runs inside source pixels [first, last] count.
// Each pixel's share goes to the lit run it lies in, or on a dark pixel to the run on its
// nearer side, which is the only lit pixel a linear filter there can have mixed in.
// Returns what is wrong with the first run off by more than `tolerance` pixels, or "".
inline std::string CheckLine(const std::vector<bool>& lit, const std::vector<double>& share,
                             double tolerance, int first, int last) {
  const int n = static_cast<int>(lit.size());
  const double scale = static_cast<double>(share.size()) / n;
  std::vector<int> run(n, -1);  // the run of each lit pixel
  std::vector<int> starts;
  for (int i = 0; i < n; ++i) {
    if (!lit[i]) continue;
    if (i == 0 || !lit[i - 1]) starts.push_back(i);
    run[i] = static_cast<int>(starts.size()) - 1;
  }
  std::vector<double> covered(starts.size(), 0);
  for (std::size_t x = 0; x < share.size(); ++x) {
    const double u = (x + 0.5) / scale;
    const int c = static_cast<int>(u);
    if (c < first || c > last) continue;
    int r = run[c];
    if (r < 0) {
      const int side = u - c < 0.5 ? c - 1 : c + 1;
      if (side >= 0 && side < n) r = run[side];
    }
    if (r >= 0) covered[r] += share[x];
  }
  for (std::size_t r = 0; r < starts.size(); ++r) {
    int end = starts[r];
    while (end + 1 < n && lit[end + 1]) ++end;
    if (starts[r] <= first || end >= last) continue;  // cut off or at the frame's edge
    const double want = (end - starts[r] + 1) * scale;
    if (std::fabs(covered[r] - want) > tolerance) {
      char what[160];
      std::snprintf(what, sizeof what, "source pixels %d to %d cover %.3f screen pixels, not %.3f",
                    starts[r], end, covered[r], want);
      return what;
    }
  }
  return "";
}

}  // namespace evenness
