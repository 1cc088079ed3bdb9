#include "pc/record/yuv.h"

#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vgaterm::record {
namespace {

// BT.709 in 15-bit fixed point, scaled to limited range (Y' 16-235, Cb and Cr 16-240).
constexpr int kYr = 5983, kYg = 20127, kYb = 2032;
constexpr int kUr = -3299, kUg = -11094, kUb = 14392;
constexpr int kVr = 14392, kVg = -13074, kVb = -1318;

inline int R(std::uint32_t p) { return (p >> 16) & 0xFF; }
inline int G(std::uint32_t p) { return (p >> 8) & 0xFF; }
inline int B(std::uint32_t p) { return p & 0xFF; }

inline std::uint8_t Luma(std::uint32_t p) {
  return static_cast<std::uint8_t>(16 + ((kYr * R(p) + kYg * G(p) + kYb * B(p) + (1 << 14)) >> 15));
}

// The chroma of a 2x2 block from its summed components: two more bits of fraction.
inline std::uint8_t Chroma(int r, int g, int b, int kr, int kg, int kb) {
  return static_cast<std::uint8_t>(128 + ((kr * r + kg * g + kb * b + (1 << 16)) >> 17));
}

#if defined(__SSE2__)
// For four pixels in 16-bit lanes (two a register: B G R A B G R A), c * B + c * G + c * R for
// each, as four 32-bit lanes: madd pairs B and G, and R with A (whose coefficient is 0), then
// the pairs are added.
inline __m128i Weigh(__m128i two_a, __m128i two_b, __m128i coefficients) {
  const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(two_a, coefficients));
  const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(two_b, coefficients));
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}
#endif

void LumaRow(const std::uint32_t* src, int width, std::uint8_t* dst) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i k = _mm_set_epi16(0, kYr, kYg, kYb, 0, kYr, kYg, kYb);
  const __m128i round = _mm_set1_epi32(1 << 14);
  const __m128i offset = _mm_set1_epi16(16);
  for (; x + 8 <= width; x += 8) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x + 4));
    const __m128i y0 = _mm_srai_epi32(
        _mm_add_epi32(Weigh(_mm_unpacklo_epi8(p0, zero), _mm_unpackhi_epi8(p0, zero), k), round),
        15);
    const __m128i y1 = _mm_srai_epi32(
        _mm_add_epi32(Weigh(_mm_unpacklo_epi8(p1, zero), _mm_unpackhi_epi8(p1, zero), k), round),
        15);
    const __m128i y = _mm_add_epi16(_mm_packs_epi32(y0, y1), offset);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(y, y));
  }
#endif
  for (; x < width; ++x) dst[x] = Luma(src[x]);
}

// One chroma row from the two pixel rows it covers.
void ChromaRow(const std::uint32_t* top, const std::uint32_t* bottom, int width, std::uint8_t* u,
               std::uint8_t* v) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i ku = _mm_set_epi16(0, kUr, kUg, kUb, 0, kUr, kUg, kUb);
  const __m128i kv = _mm_set_epi16(0, kVr, kVg, kVb, 0, kVr, kVg, kVb);
  const __m128i round = _mm_set1_epi32(1 << 16);
  const __m128i offset = _mm_set1_epi16(128);
  // Eight pixels of each row, four blocks, a turn.
  for (; x + 8 <= width; x += 8) {
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x + 4 * half));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x + 4 * half));
      // Per pixel column, top plus bottom; then each block's two columns.
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero));
      sums[half] = _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                                      _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
    }
    const __m128i cu = _mm_srai_epi32(_mm_add_epi32(Weigh(sums[0], sums[1], ku), round), 17);
    const __m128i cv = _mm_srai_epi32(_mm_add_epi32(Weigh(sums[0], sums[1], kv), round), 17);
    const __m128i both = _mm_add_epi16(_mm_packs_epi32(cu, cv), offset);
    const __m128i bytes = _mm_packus_epi16(both, both);
    const int uv_u = _mm_cvtsi128_si32(bytes), uv_v = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
    std::memcpy(u + x / 2, &uv_u, 4);
    std::memcpy(v + x / 2, &uv_v, 4);
  }
#endif
  for (; x + 2 <= width; x += 2) {
    const std::uint32_t a = top[x], b = top[x + 1], c = bottom[x], d = bottom[x + 1];
    const int r = R(a) + R(b) + R(c) + R(d), g = G(a) + G(b) + G(c) + G(d),
              bl = B(a) + B(b) + B(c) + B(d);
    u[x / 2] = Chroma(r, g, bl, kUr, kUg, kUb);
    v[x / 2] = Chroma(r, g, bl, kVr, kVg, kVb);
  }
}

}  // namespace

void ToYuv420(const std::uint32_t* rgb, int width, int height, std::ptrdiff_t stride,
              const Planes& out) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  // same[y]: row y is row y - 1 again.
  std::vector<bool> same(static_cast<std::size_t>(height), false);
  for (int y = 1; y < height; ++y) {
    same[y] = std::memcmp(rgb + y * stride, rgb + (y - 1) * stride, row_bytes) == 0;
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* dst = out.y + y * out.y_stride;
    if (same[y]) {
      std::memcpy(dst, dst - out.y_stride, static_cast<std::size_t>(width));
    } else {
      LumaRow(rgb + y * stride, width, dst);
    }
  }
  for (int cy = 0; cy < height / 2; ++cy) {
    const int y = 2 * cy;
    std::uint8_t* u = out.u + cy * out.u_stride;
    std::uint8_t* v = out.v + cy * out.v_stride;
    // Both rows are the pair above's again.
    if (cy > 0 && same[y - 1] && same[y] && same[y + 1]) {
      std::memcpy(u, u - out.u_stride, static_cast<std::size_t>(width / 2));
      std::memcpy(v, v - out.v_stride, static_cast<std::size_t>(width / 2));
      continue;
    }
    ChromaRow(rgb + y * stride, rgb + (y + 1) * stride, width, u, v);
  }
}

}  // namespace vgaterm::record
