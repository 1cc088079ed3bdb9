#include "pc/window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "machine/keys.h"
#include "pc/adapter/render.h"
#include "pc/record/recording.h"
#include "pc/runtime/dump.h"
#include "pc/window/keys.h"
#include "pc/window/watcher.h"

namespace vgaterm {
namespace {

using machine::kAlt;
using machine::kCtrl;

// Blink timing of the VGA in frames of the 70 Hz refresh: the cursor toggles every 8 frames,
// blinking characters every 16.
constexpr int kCursorFrames = 8;
constexpr int kBlinkFrames = 16;

// SDL falls back to a driver that shows nothing when there is no display; it counts only when
// asked for by name.
bool RealDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::getenv("SDL_VIDEODRIVER") ||
         (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

// What Scroll Lock records: H.264, to show someone; --record FILE.mkv is the lossless one.
constexpr const char* kRecordingSuffix = ".mp4";

std::string Timestamp() {
  char buf[32];
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

class Window final : public Output {
 public:
  Window(Session& s, const WindowOptions& o) : s_(s), o_(o) {}

  ~Window() {
    if (note_texture_) SDL_DestroyTexture(note_texture_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool Open(std::string& error) {
    // 720x400 scaled with nearest neighbours needs no GPU, and the software renderer is up in
    // well under a millisecond where a GL context takes tens of them (SDL_RENDER_DRIVER in
    // the environment still chooses another).
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(error);
    if (!RealDriver()) {
      error = "no display to open it on";
      return false;
    }
    font_ = SharedFont(error);
    if (!font_) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    int w = 960, h = 720;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.h > 0 && dm.h * 9 / 10 < h) {
      h = dm.h * 9 / 10 / 3 * 3;
      w = h * 4 / 3;
    }
    window_ = SDL_CreateWindow(o_.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE);
    if (!window_) return Fail(error);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) return Fail(error);
    // One texture for both modes: a picture uses its top-left 320x200.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 vga::kTextWidth, vga::kTextHeight);
    if (!texture_) return Fail(error);
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_StartTextInput();
    return true;
  }

  int Run() {
    fd_event_ = SDL_RegisterEvents(1);
    FdWatcher watcher(fd_event_);
    watcher_ = &watcher;
    Draw(Clock::now());
    if (const int sig = s_.Run(*this)) {
      std::fprintf(stderr, "vgaterm: stopped by signal %d; ending the program\n", sig);
      return s_.End();
    }
    return Close();
  }

  // The program's end: a success closes the window, a failure leaves a note until a key.
  bool Update(Clock::time_point now) override {
    // A recording also ends by itself, with the program or on a failure: the mark goes with it.
    if (RecordingOn() != mark_shown_) force_draw_ = true;
    if (s_.ended() && !note_texture_) {
      if (s_.exit_code() == 0) return false;
      ShowNote();
    }
    Draw(now);
    return !note_dismissed_;
  }

  // Until the next refresh when a frame is due, until the next blink toggle while something
  // blinks.
  Clock::time_point AddWaits(std::vector<pollfd>&, Clock::time_point now) override {
    Clock::time_point wake = Clock::time_point::max();
    if (dirty_) wake = last_draw_ + kRefresh;
    if (Blinking() && !s_.ended()) {
      const long long f = Frames(now);
      wake = std::min<Clock::time_point>(
          wake, epoch_ + (f / kCursorFrames + 1) * kCursorFrames * kRefresh);
    }
    return wake;
  }

  // SDL's queue, with the descriptors watched for it.
  void Wait(std::vector<pollfd>& fds, Clock::time_point wake) override {
    watcher_->Watch(fds);
    events_.clear();
    SDL_Event ev;
    const bool got = wake == Clock::time_point::max()
                         ? SDL_WaitEvent(&ev)
                         : SDL_WaitEventTimeout(&ev, WaitMs(Clock::now(), wake));
    if (!got) return;
    do {
      if (ev.type != fd_event_) events_.push_back(ev);
    } while (SDL_PollEvent(&ev));
  }

  bool HandleInput(const std::vector<pollfd>&, Clock::time_point) override {
    for (const SDL_Event& ev : events_) {
      if (!HandleEvent(ev)) return false;
    }
    return true;
  }

 private:
  bool Fail(std::string& error) {
    error = SDL_GetError();
    return false;
  }

  long long Frames(Clock::time_point t) const { return (t - epoch_) / kRefresh; }

  // Something blinks on screen: the cursor is always there in text mode (and blinking cells
  // toggle on every other cursor toggle), picture mode has neither.
  bool Blinking() const { return s_.state().mode == vga::kTextMode; }

  // False when the window is closed.
  bool HandleEvent(const SDL_Event& ev) {
    switch (ev.type) {
      case SDL_QUIT:
        return false;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
            ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          force_draw_ = true;
        }
        return true;
      case SDL_KEYDOWN:
        return OnKey(ev.key.keysym);
      case SDL_TEXTINPUT:
        OnText(ev.text.text);
        return true;
      default:
        return true;
    }
  }

  bool OnKey(const SDL_Keysym& k) {
    const unsigned mods = ModsOf(k.mod);
    // The window's own keys.
    if ((k.sym == SDLK_RETURN && mods == kAlt) || (k.sym == SDLK_F11 && mods == 0)) {
      const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      force_draw_ = true;
      return true;
    }
    if (k.sym == SDLK_PRINTSCREEN) {
      Screenshot();
      return true;
    }
    if (k.sym == SDLK_SCROLLLOCK) {
      ToggleRecording();
      return true;
    }
    if (s_.ended()) {
      // The note is up: any key closes it (modifier keys alone do not).
      if (k.sym == SDLK_LSHIFT || k.sym == SDLK_RSHIFT || k.sym == SDLK_LCTRL ||
          k.sym == SDLK_RCTRL || k.sym == SDLK_LALT || k.sym == SDLK_RALT) {
        return true;
      }
      note_dismissed_ = true;
      return true;
    }
    s_.SendInput(KeyBytes(k));
    return true;
  }

  void OnText(const char* utf8) {
    if (s_.ended()) return;
    // Alt and Ctrl combinations were sent as keys.
    if (ModsOf(SDL_GetModState()) & (kAlt | kCtrl)) return;
    s_.SendInput(TextBytes(utf8));
  }

  SDL_Rect OutputRect() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // The largest 4:3 rectangle, centred; the rest is black.
    int ow = w, oh = w * 3 / 4;
    if (oh > h) oh = h, ow = h * 4 / 3;
    return SDL_Rect{(w - ow) / 2, (h - oh) / 2, ow, oh};
  }

  void Draw(Clock::time_point now) {
    const vga::State& st = s_.state();
    const long long f = Frames(now);
    const bool cursor_on = !s_.ended() && (f / kCursorFrames) % 2 == 0;
    const bool blink_on = (f / kBlinkFrames) % 2 == 0;
    const bool changed = st.version != drawn_version_ || force_draw_ ||
                         (Blinking() && (cursor_on != drawn_cursor_ || blink_on != drawn_blink_));
    if (!changed) return;
    // Finished pictures reach the screen at most once a refresh.
    if (!force_draw_ && now < last_draw_ + kRefresh && st.version != drawn_version_) {
      dirty_ = true;
      return;
    }
    vga::Render(st, *font_, blink_on, cursor_on, frame_);
    SDL_Rect src{0, 0, frame_.width, frame_.height};
    SDL_UpdateTexture(texture_, &src, frame_.pixels.data(), frame_.width * 4);
    Compose();
    SDL_RenderPresent(renderer_);
    drawn_version_ = st.version;
    drawn_cursor_ = cursor_on;
    drawn_blink_ = blink_on;
    force_draw_ = dirty_ = false;
    last_draw_ = now;
  }

  // The picture as shown, into the renderer's back buffer: the texture scaled into the largest
  // 4:3 rectangle, the note over its bottom row.
  void Compose() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_Rect src{0, 0, frame_.width, frame_.height};
    const SDL_Rect dst = OutputRect();
    SDL_RenderCopy(renderer_, texture_, &src, &dst);
    if (note_texture_) {
      const int nh = std::max(16, dst.h / 25);
      SDL_Rect nsrc{0, 0, vga::kTextWidth, 16};
      SDL_Rect ndst{dst.x, dst.y + dst.h - nh, dst.w, nh};
      SDL_RenderCopy(renderer_, note_texture_, &nsrc, &ndst);
    }
    mark_shown_ = RecordingOn();
    if (mark_shown_) DrawRecordingMark();
  }

  bool RecordingOn() const { return o_.recording && o_.recording->active(); }

  // A red dot in the window's top right corner while a recording runs; the recording, drawn
  // from the adapter's state, never has it.
  void DrawRecordingMark() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    const int r = std::max(4, h / 60);
    const int cx = w - 2 * r, cy = 2 * r;
    SDL_SetRenderDrawColor(renderer_, 0xE0, 0x10, 0x10, 255);
    for (int dy = -r; dy <= r; ++dy) {
      int dx = 0;
      while ((dx + 1) * (dx + 1) + dy * dy <= r * r) ++dx;
      SDL_RenderDrawLine(renderer_, cx - dx, cy + dy, cx + dx, cy + dy);
    }
  }

  // Scroll Lock, which no DOS program reads as a key: a recording into the shots folder, or
  // the end of the one under way.
  void ToggleRecording() {
    if (!o_.recording) return;
    force_draw_ = true;
    if (o_.recording->active()) {
      o_.recording->Stop();
      return;
    }
    std::string error;
    const std::string folder = ShotFolder(error);
    if (folder.empty()) {
      std::fprintf(stderr, "vgaterm: cannot record: %s\n", error.c_str());
      return;
    }
    // Two in one second get names of their own: a file still being finished is never reused.
    const std::string base = folder + "/vgaterm-" + Timestamp();
    std::string path = base + kRecordingSuffix;
    for (int n = 2; access(path.c_str(), F_OK) == 0; ++n) {
      path = base + "-" + std::to_string(n) + kRecordingSuffix;
    }
    o_.recording->Start(path);
  }

  // The program failed: its last screen stays, with a note along the bottom.
  void ShowNote() {
    char note[96];
    std::snprintf(note, sizeof note, " The program ended with exit code %d. Press a key to close. ",
                  s_.exit_code());
    std::string title = std::string(o_.title) + " - exit code " + std::to_string(s_.exit_code());
    SDL_SetWindowTitle(window_, title.c_str());
    // One row of text cells, black on light grey, through the same font.
    vga::State row;
    vga::SetMode(row, vga::kTextMode);
    for (int c = 0; c < vga::kCols; ++c) {
      const char ch = c < static_cast<int>(std::strlen(note)) ? note[c] : ' ';
      row.text[c] = vga::Cell{static_cast<std::uint8_t>(ch), 0x70};
    }
    vga::Frame f;
    vga::Render(row, *font_, true, false, f);
    note_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STATIC, vga::kTextWidth, 16);
    if (note_texture_) SDL_UpdateTexture(note_texture_, nullptr, f.pixels.data(), f.width * 4);
    force_draw_ = true;
  }

  // Print Screen: the native picture and the one as shown, into the current directory.
  void Screenshot() {
    const std::string base = "vgaterm-" + Timestamp();
    std::string error;
    const std::string native = base + "-native.png";
    if (SaveShot(s_.state(), native, error)) {
      std::fprintf(stderr, "vgaterm: saved %s\n", native.c_str());
    } else {
      std::fprintf(stderr, "vgaterm: cannot save the screenshot: %s\n", error.c_str());
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    vga::Frame shown;
    shown.width = w;
    shown.height = h;
    shown.pixels.resize(static_cast<std::size_t>(w) * h);
    const std::string as_shown = base + "-shown.png";
    // The back buffer is undefined after a present: compose the picture again to read it.
    Compose();
    const int read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888,
                                          shown.pixels.data(), w * 4);
    SDL_RenderPresent(renderer_);
    if (read != 0) {
      std::fprintf(stderr, "vgaterm: cannot read the window: %s\n", SDL_GetError());
    } else if (vga::SavePng(as_shown, shown, error)) {
      std::fprintf(stderr, "vgaterm: saved %s\n", as_shown.c_str());
    } else {
      std::fprintf(stderr, "vgaterm: cannot save the screenshot: %s\n", error.c_str());
    }
  }

  // The window was closed: the program goes too.
  int Close() {
    if (s_.ended()) return s_.exit_code();
    return s_.End();
  }

  Session& s_;
  const WindowOptions& o_;
  FdWatcher* watcher_ = nullptr;
  Uint32 fd_event_ = 0;  // the watcher's
  std::vector<SDL_Event> events_;  // what woke the last wait
  const vga::Font* font_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* note_texture_ = nullptr;
  vga::Frame frame_;
  Clock::time_point epoch_ = Clock::now();
  Clock::time_point last_draw_{};
  std::uint64_t drawn_version_ = ~std::uint64_t{0};
  bool drawn_cursor_ = false, drawn_blink_ = false;
  bool force_draw_ = true, dirty_ = false, note_dismissed_ = false;
  bool mark_shown_ = false;
};

}  // namespace

bool WindowAvailable() {
  const bool named = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!named && !std::getenv("SDL_VIDEODRIVER")) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const bool real = RealDriver();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

int RunWindow(Session& session, const WindowOptions& options) {
  Window window(session, options);
  std::string error;
  if (!window.Open(error)) {
    std::fprintf(stderr, "vgaterm: no window (%s); --headless runs without one\n",
                 error.c_str());
    session.End();
    return 1;
  }
  return window.Run();
}

}  // namespace vgaterm
