// The page's PC: the host-neutral adapter and runtime of vgaterm (pc/adapter, pc/runtime),
// compiled as they are, with the calls the page's host (web/host/pc-host.js) makes. The host hands
// over the programs' console bytes, steps the refreshes, feeds the key events and puts what
// this draws on its canvas. Nothing here waits: the host owns the time.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/keys.h"
#include "machine/romtable.h"
#include "pc/adapter/scale.h"
#include "pc/adapter/vga.h"
#include "pc/runtime/frames.h"
#include "pc/runtime/link.h"
#include "pc/sound/stream.h"
#include "web/pc/keys.h"

namespace {

using vgaterm::Clock;

struct Pc {
  explicit Pc(std::string key) : link(state, std::move(key)) {
    vga::SetMode(state, vga::kTextMode);
    link.Start(Clock::now());
  }

  vga::State state;
  vgaterm::Link link;
  vgaterm::FramePacer pacer{Clock::now()};
  vgaterm::Scaler scaler;
  bool ended = false;
  bool broke = false;  // Ctrl-Break came with the last keys

  // The canvas: its size, the picture's place in it, and its pixels as RGBA bytes.
  int width = 0, height = 0;
  bool resized = true;
  vgaterm::Fit fit;
  std::vector<std::uint32_t> xrgb;
  std::vector<std::uint8_t> rgba;
  vgaterm::Rect dirty;
};

Pc* g_pc = nullptr;

double MsUntil(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(t - Clock::now()).count();
}

// The area of the canvas drawn, from xRGB to the canvas's RGBA bytes.
void ToRgba(Pc& pc, const vgaterm::Rect& area) {
  for (int y = area.y; y < area.y + area.h; ++y) {
    const std::uint32_t* from = pc.xrgb.data() + static_cast<std::size_t>(y) * pc.width + area.x;
    std::uint8_t* to = pc.rgba.data() + (static_cast<std::size_t>(y) * pc.width + area.x) * 4;
    for (int x = 0; x < area.w; ++x, to += 4) {
      const std::uint32_t p = from[x];
      to[0] = static_cast<std::uint8_t>(p >> 16);
      to[1] = static_cast<std::uint8_t>(p >> 8);
      to[2] = static_cast<std::uint8_t>(p);
      to[3] = 0xFF;
    }
  }
}

}  // namespace

extern "C" {

// The console's key for the graphics commands (machine/protocol.h), made by the host.
EMSCRIPTEN_KEEPALIVE void pc_start(const char* key) { g_pc = new Pc(key); }

// ---- The programs' output --------------------------------------------------------------

EMSCRIPTEN_KEEPALIVE std::uint8_t* pc_space() { return g_pc->link.space().data(); }
EMSCRIPTEN_KEEPALIVE int pc_space_size() { return static_cast<int>(g_pc->link.space().size()); }
EMSCRIPTEN_KEEPALIVE int pc_pending() { return g_pc->link.has_pending() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void pc_received(int n) { g_pc->link.Received(static_cast<std::size_t>(n)); }

// Interprets what is pending, paced: up to a palette write or a finished picture, which holds
// the rest until the next refresh. The bytes taken.
EMSCRIPTEN_KEEPALIVE int pc_interpret() { return static_cast<int>(g_pc->link.Interpret(true)); }

EMSCRIPTEN_KEEPALIVE int pc_held() { return g_pc->link.held() ? 1 : 0; }
// Milliseconds until the refresh that releases what is held.
EMSCRIPTEN_KEEPALIVE double pc_release_in() { return MsUntil(g_pc->link.release_at()); }
EMSCRIPTEN_KEEPALIVE void pc_tick() { g_pc->link.Tick(Clock::now()); }

// The program of the session (the first the page started) has ended.
EMSCRIPTEN_KEEPALIVE void pc_ended() {
  g_pc->ended = true;
  g_pc->link.ProgramEnded();
}

// ---- Keys and replies to the programs --------------------------------------------------

// A key event (machine::Mod bits in `mods`): 0 when it gives nothing, 1 when it went into the
// backlog, 2 when it was Ctrl-Break (the keys before it in the backlog).
EMSCRIPTEN_KEEPALIVE int pc_key(const char* code, const char* key, unsigned mods, int numlock) {
  const std::string bytes = web::KeyBytes(code, key, mods, numlock != 0);
  if (bytes.empty()) return 0;
  bool broke = false;
  g_pc->link.SendKeys(bytes, [&] { broke = true; });
  return broke ? 2 : 1;
}

// The backlog: how many bytes wait, its front (the unwritten rest of its oldest item) and
// that `n` of those were taken.
EMSCRIPTEN_KEEPALIVE int pc_input_size() { return static_cast<int>(g_pc->link.input().size()); }
EMSCRIPTEN_KEEPALIVE const char* pc_input_front(int* n) {
  const std::string_view front = g_pc->link.input().front();
  *n = static_cast<int>(front.size());
  return front.data();
}
EMSCRIPTEN_KEEPALIVE void pc_input_taken(int n) {
  g_pc->link.input().Written(static_cast<std::size_t>(n));
}
EMSCRIPTEN_KEEPALIVE void pc_input_clear() { g_pc->link.input().clear(); }

// ---- The screen ------------------------------------------------------------------------

// The canvas is `width` x `height` device pixels now.
EMSCRIPTEN_KEEPALIVE void pc_resize(int width, int height) {
  Pc& pc = *g_pc;
  if (width == pc.width && height == pc.height) return;
  pc.width = std::max(width, 1);
  pc.height = std::max(height, 1);
  pc.xrgb.assign(static_cast<std::size_t>(pc.width) * pc.height, 0xFF000000u);
  pc.rgba.assign(pc.xrgb.size() * 4, 0);
  pc.resized = true;
}

// Draws what is due now into the canvas's pixels: 1 when something was (pc_dirty says
// where), 0 when nothing is due.
EMSCRIPTEN_KEEPALIVE int pc_draw() {
  Pc& pc = *g_pc;
  const auto due = pc.pacer.At(pc.state, pc.ended, pc.resized, machine::kRomGlyphs, Clock::now());
  if (!due) return 0;
  const vga::Frame& frame = due->next->frame;
  const vgaterm::Fit fit =
      vgaterm::FitFrame(frame.width, frame.height, pc.width, pc.height, vgaterm::ScaleMode::kSharp);
  pc.scaler.Prepare(frame.width, frame.height, fit, vgaterm::ScaleMode::kSharp);
  const auto [area, whole] = vgaterm::AreaToRedraw(frame, pc.pacer.shown(), due->from, due->to,
                                                    pc.scaler, fit, pc.fit, pc.resized, pc.width,
                                                    pc.height);
  pc.pacer.Drawn(*due);
  pc.resized = false;
  pc.fit = fit;
  if (area.empty()) return 0;
  if (whole) std::fill(pc.xrgb.begin(), pc.xrgb.end(), 0xFF000000u);
  pc.scaler.Draw(frame.pixels.data(), frame.width, pc.xrgb.data(), pc.width, area);
  ToRgba(pc, area);
  pc.dirty = area;
  return 1;
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* pc_pixels() { return g_pc->rgba.data(); }
// The last draw's rectangle: x, y, width, height.
EMSCRIPTEN_KEEPALIVE int pc_dirty(int i) {
  const vgaterm::Rect& r = g_pc->dirty;
  return i == 0 ? r.x : i == 1 ? r.y : i == 2 ? r.w : r.h;
}
// Milliseconds until a draw comes due with nothing changed (the cursor, blinking cells).
EMSCRIPTEN_KEEPALIVE double pc_next_due() {
  Pc& pc = *g_pc;
  return MsUntil(pc.pacer.NextDue(pc.state, pc.ended, Clock::now()));
}

}  // extern "C"

// ---- For the tests (the page's test mode, docs/web.md) ---------------------------------

namespace {

const vga::Frame* Shown() {
  const vgaterm::FrameCache::Rendered* r = g_pc->pacer.shown();
  return r != nullptr ? &r->frame : nullptr;
}

}  // namespace

extern "C" {

// The frame on the canvas at the screen's own size (720 x 400 in 80 columns, 320 x 200 in
// pictures), xRGB; 0 x 0 before the first.
EMSCRIPTEN_KEEPALIVE int pc_frame_width() { return Shown() ? Shown()->width : 0; }
EMSCRIPTEN_KEEPALIVE int pc_frame_height() { return Shown() ? Shown()->height : 0; }
EMSCRIPTEN_KEEPALIVE const std::uint32_t* pc_frame_pixels() {
  return Shown() ? Shown()->pixels.data() : nullptr;
}

// FNV-1a of that frame's pixels and size, so a test can tell one screen from the next cheaply.
EMSCRIPTEN_KEEPALIVE std::uint32_t pc_frame_hash() {
  const vga::Frame* f = Shown();
  std::uint32_t h = 2166136261u;
  auto mix = [&h](std::uint32_t v) {
    for (int i = 0; i < 4; ++i, v >>= 8) h = (h ^ (v & 0xFF)) * 16777619u;
  };
  if (f == nullptr) return h;
  mix(static_cast<std::uint32_t>(f->width));
  mix(static_cast<std::uint32_t>(f->height));
  for (std::uint32_t p : f->pixels) mix(p & 0xFFFFFF);
  return h;
}

}  // extern "C"

// ---- The sound device (web/host/sound.js) ------------------------------------------------

namespace {

// The current stream as the PC reads it, and the samples of its last bytes.
struct SoundIn {
  vgaterm::sound::StreamParser parser;
  std::vector<std::uint8_t> bytes;
  std::vector<std::int16_t> samples;
};
SoundIn* g_sound = nullptr;

}  // namespace

extern "C" {

// A new stream: its header comes first.
EMSCRIPTEN_KEEPALIVE void pc_sound_start() {
  delete g_sound;
  g_sound = new SoundIn;
}

// Room for `n` of the stream's bytes, for pc_sound_feed.
EMSCRIPTEN_KEEPALIVE std::uint8_t* pc_sound_space(int n) {
  g_sound->bytes.resize(static_cast<std::size_t>(std::max(n, 0)));
  return g_sound->bytes.data();
}

// Reads the `n` bytes put there: how many samples of whole frames they gave (pc_sound_samples),
// or -1 when the stream is refused (its header is not one).
EMSCRIPTEN_KEEPALIVE int pc_sound_feed(int n) {
  SoundIn& s = *g_sound;
  s.samples.clear();
  if (!s.parser.Feed(s.bytes.data(), static_cast<std::size_t>(n), s.samples)) return -1;
  return static_cast<int>(s.samples.size());
}

EMSCRIPTEN_KEEPALIVE const std::int16_t* pc_sound_samples() { return g_sound->samples.data(); }
// The stream's, from its header on; 0 before.
EMSCRIPTEN_KEEPALIVE int pc_sound_rate() { return static_cast<int>(g_sound->parser.rate()); }
EMSCRIPTEN_KEEPALIVE int pc_sound_channels() {
  return static_cast<int>(g_sound->parser.channels());
}

}  // extern "C"
