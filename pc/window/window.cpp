#include "pc/window/window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "machine/keys.h"
#include "pc/adapter/render.h"
#include "pc/record/recording.h"
#include "pc/runtime/dump.h"
#include "pc/runtime/signals.h"
#include "pc/sound/card.h"
#include "pc/window/fullscreen.h"
#include "pc/window/keys.h"
#include "pc/window/scale.h"
#include "pc/window/watcher.h"
#include "pc/window/x11.h"

namespace vgaterm {
namespace {

using machine::kAlt;
using machine::kCtrl;

// How long a note about the sound stays over the bottom row.
constexpr auto kSoundNoteTime = std::chrono::seconds(5);

// SDL falls back to a driver that shows nothing when there is no display; it counts only when
// asked for by name.
bool RealDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::getenv("SDL_VIDEODRIVER") ||
         (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0);
}

// SDL asks libwayland for a compositor whenever X11 is not to be had, and libwayland says on
// standard error that it has no XDG_RUNTIME_DIR to find one in. Where no compositor can be
// reached (no socket, no absolute WAYLAND_DISPLAY, no runtime folder) SDL is given its list of
// drivers without Wayland's, in its own order; SDL_VIDEODRIVER, when set, still decides.
void SkipUnreachableWayland() {
  auto absolute = [](const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/';
  };
  if (std::getenv("WAYLAND_SOCKET") || absolute("WAYLAND_DISPLAY") ||
      absolute("XDG_RUNTIME_DIR")) {
    return;
  }
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* driver = SDL_GetVideoDriver(i);
    if (std::strcmp(driver, "wayland") == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += driver;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// The smallest rectangle holding every pixel in which two frames of one size differ, looked for
// in rows `from` to `to` only.
Rect Difference(const vga::Frame& a, const vga::Frame& b, int from, int to) {
  const int w = a.width;
  const std::uint32_t* pa = a.pixels.data();
  const std::uint32_t* pb = b.pixels.data();
  auto row_same = [&](int y) {
    return std::memcmp(pa + std::size_t(y) * w, pb + std::size_t(y) * w, std::size_t(w) * 4) == 0;
  };
  int y0 = std::max(from, 0), y1 = std::min(to, a.height);
  while (y0 < y1 && row_same(y0)) ++y0;
  if (y0 == y1) return {};
  while (row_same(y1 - 1)) --y1;
  int x0 = w, x1 = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* ra = pa + std::size_t(y) * w;
    const std::uint32_t* rb = pb + std::size_t(y) * w;
    int l = 0, r = w;
    while (l < x0 && ra[l] == rb[l]) ++l;
    while (r > x1 && r > l && ra[r - 1] == rb[r - 1]) --r;
    x0 = std::min(x0, l);
    if (r > l) x1 = std::max(x1, r);
  }
  return Rect{x0, y0, x1 - x0, y1 - y0};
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
    full_.reset();
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  bool Open(std::string& error) {
    SkipUnreachableWayland();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail(error);
    if (!RealDriver()) {
      error = "no display to open it on";
      return false;
    }
    // vgaterm scales in software and sends only what changed: X11's shared-memory window
    // surface needs no GPU, and is up in well under a millisecond where a GL context takes
    // tens of them. Drivers without a surface of their own go through SDL's texture.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    font_ = SharedFont(error);
    if (!font_) return false;
    int w = 960, h = 720;
    SDL_DisplayMode dm;
    if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.h > 0 && dm.h * 9 / 10 < h) {
      h = dm.h * 9 / 10 / 3 * 3;
      w = h * 4 / 3;
    }
    // Shown once it has its class: SDL names it after the executable.
    window_ = SDL_CreateWindow(o_.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) return Fail(error);
    X11SetClass(window_, o_.wm_class);
    SDL_ShowWindow(window_);
    if (!SDL_GetWindowSurface(window_)) return Fail(error);
    full_ = std::make_unique<FullScreen>(window_);
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_StartTextInput();
    return true;
  }

  int Run() {
    // On X11 the loop waits on the X connection itself; other drivers only wake SDL's own wait,
    // which a thread then wakes for the loop's descriptors.
    x_fd_ = X11ConnectionFd(window_);
    std::unique_ptr<FdWatcher> watcher;
    if (x_fd_ < 0) {
      fd_event_ = SDL_RegisterEvents(1);
      watcher = std::make_unique<FdWatcher>(fd_event_);
      watcher_ = watcher.get();
    }
    Draw(Clock::now());
    if (const int sig = s_.Run(*this)) {
      std::fprintf(stderr, "vgaterm: stopped by signal %d; ending the program\n", sig);
      s_.End();
      return StoppedBy(sig);
    }
    return Close();
  }

  // The program's end: a success closes the window, a failure leaves a note until a key.
  bool Update(Clock::time_point now) override {
    // The recording mark follows the recording, started or stopped by the key since the last
    // update, or ended by itself with the program or on a failure.
    if (RecordingOn() != mark_shown_) force_draw_ = true;
    if (s_.ended() && !note_) {
      if (s_.exit_code() == 0) return false;
      ShowNote();
    }
    UpdateSoundNote(now);
    Draw(now);
    return !note_dismissed_;
  }

  // The X connection; until the next refresh when a frame is due, until the next blink toggle
  // while something blinks.
  Clock::time_point AddWaits(std::vector<pollfd>& fds, Clock::time_point now) override {
    if (x_fd_ >= 0) fds.push_back({x_fd_, POLLIN, 0});
    Clock::time_point wake = Clock::time_point::max();
    if (dirty_) wake = last_content_ + kRefresh;
    if (sound_note_) wake = std::min(wake, sound_note_until_);
    if (Blinking() && !s_.ended()) {
      const long long f = Frames(now);
      wake = std::min<Clock::time_point>(
          wake, epoch_ + (f / vga::kCursorFrames + 1) * vga::kCursorFrames * kRefresh);
    }
    return wake;
  }

  // The loop's descriptors and the X connection at once, or SDL's queue with the descriptors
  // watched for it.
  void Wait(std::vector<pollfd>& fds, Clock::time_point wake) override {
    events_.clear();
    if (x_fd_ >= 0) {
      // Events Xlib has read already (while waiting for a reply, say) are not on the socket.
      if (TakeEvents()) return;
      poll(fds.data(), fds.size(), WaitMs(Clock::now(), wake));
      TakeEvents();
      return;
    }
    watcher_->Watch(fds);
    SDL_Event ev;
    const bool got = wake == Clock::time_point::max()
                         ? SDL_WaitEvent(&ev)
                         : SDL_WaitEventTimeout(&ev, WaitMs(Clock::now(), wake));
    if (!got) return;
    do {
      if (ev.type != fd_event_) events_.push_back(ev);
    } while (SDL_PollEvent(&ev));
  }

  // What SDL has now; whether there was anything.
  bool TakeEvents() {
    SDL_PumpEvents();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) events_.push_back(ev);
    return !events_.empty();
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

  // What the window shows: the program's screen, or after a failure its text screen.
  const vga::State& Shown() const { return closing_ ? *closing_ : s_.state(); }

  // Something blinks on screen: the cursor is always there in text mode (and blinking cells
  // toggle on every other cursor toggle), picture mode has neither.
  bool Blinking() const { return vga::IsTextMode(Shown().mode); }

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
      std::string error;
      if (!full_->Toggle(error)) std::fprintf(stderr, "vgaterm: no full screen: %s\n", error.c_str());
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
    s_.SendKeys(KeyBytes(k));
    return true;
  }

  void OnText(const char* utf8) {
    if (s_.ended()) return;
    // Alt and Ctrl combinations were sent as keys.
    if (ModsOf(SDL_GetModState()) & (kAlt | kCtrl)) return;
    s_.SendKeys(TextBytes(utf8));
  }

  void Draw(Clock::time_point now) {
    const vga::State& st = Shown();
    const long long f = Frames(now);
    const vga::Phases phases = vga::PhasesAt(st, f, s_.ended());
    const bool cursor_on = phases.cursor_on, blink_on = phases.blink_on;
    const bool same_memory = shown_ && shown_->version == st.version;
    if (same_memory && !force_draw_ && shown_->cursor == cursor_on && shown_->blink == blink_on) {
      return;
    }
    // Finished pictures reach the screen at most once a refresh; the blink's own changes do not
    // count, so that they never hold back what a key brought.
    if (!force_draw_ && !same_memory && now < last_content_ + kRefresh) {
      dirty_ = true;
      return;
    }
    Rendered& next = FrameFor(st, cursor_on, blink_on);
    // With the same memory only what blinks can differ.
    int from = 0, to = next.frame.height;
    if (same_memory) {
      std::tie(from, to) = BlinkRows(shown_->blink != blink_on, next.frame.height);
    } else {
      last_content_ = now;
    }
    dirty_ = false;
    if (!Show(next.frame, from, to)) return;
    next.used = ++uses_;
    shown_ = &next;
  }

  // The frame for this memory and these phases: one rendered before, or rendered now in place
  // of the one shown longest ago (never the one on screen). A screen that only blinks is then
  // rendered once for each of its phases.
  struct Rendered {
    vga::Frame frame;
    std::uint64_t version = ~std::uint64_t{0};
    bool cursor = false, blink = false;
    std::uint64_t used = 0;  // when it was last shown
  };
  Rendered& FrameFor(const vga::State& st, bool cursor_on, bool blink_on) {
    Rendered* slot = nullptr;
    for (Rendered& r : frames_) {
      if (r.version == st.version && r.cursor == cursor_on && r.blink == blink_on) return r;
      if (&r != shown_ && (!slot || r.used < slot->used)) slot = &r;
    }
    vga::Render(st, *font_, blink_on, cursor_on, slot->frame);
    slot->version = st.version;
    slot->cursor = cursor_on;
    slot->blink = blink_on;
    return *slot;
  }

  // The frame rows the blink can have changed: the cursor's text row, or all of them when
  // blinking cells turned too.
  std::pair<int, int> BlinkRows(bool cells, int frame_height) const {
    if (cells) return {0, frame_height};
    const int cell_h = frame_height / vga::kRows;
    return {Shown().row * cell_h, (Shown().row + 1) * cell_h};
  }

  // `frame` into the window: all of it after a change of size, mode or the note, else only
  // what differs from the frame on screen, in frame rows `from` to `to`. False when there is
  // nothing to draw into.
  bool Show(const vga::Frame& frame, int from, int to) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
      if (!surface_error_) {
        std::fprintf(stderr, "vgaterm: cannot draw into the window: %s\n", SDL_GetError());
      }
      surface_error_ = true;
      return false;
    }
    surface_error_ = false;
    const Fit fit = FitFrame(frame.width, frame.height, surface->w, surface->h, o_.scale);
    scaler_.Prepare(frame.width, frame.height, fit, o_.scale);
    const bool whole = force_draw_ || !shown_ || surface != surface_ || surface->w != surface_w_ ||
                       surface->h != surface_h_ || !(fit == fit_) || Note() ||
                       frame.width != shown_->frame.width || frame.height != shown_->frame.height;
    Rect area{0, 0, surface->w, surface->h};
    if (!whole) {
      area = scaler_.Touched(Difference(frame, shown_->frame, from, to));
      if (area.empty()) return true;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    force_draw_ = false;
    surface_ = surface;
    surface_w_ = surface->w;
    surface_h_ = surface->h;
    fit_ = fit;
    // Straight into the surface when it is 32-bit xRGB (X11's is), else through a canvas.
    const SDL_PixelFormat* pf = surface->format;
    const bool direct = pf->BytesPerPixel == 4 && pf->Rmask == 0xFF0000 &&
                        pf->Gmask == 0xFF00 && pf->Bmask == 0xFF;
    std::uint32_t* dst = static_cast<std::uint32_t*>(surface->pixels);
    int pitch = surface->pitch / 4;
    if (!direct) {
      canvas_.resize(static_cast<std::size_t>(surface->w) * surface->h);
      dst = canvas_.data();
      pitch = surface->w;
    }
    if (whole) {
      for (int y = 0; y < surface->h; ++y) {
        std::fill_n(dst + static_cast<std::size_t>(y) * pitch, surface->w, 0xFF000000u);
      }
    }
    scaler_.Draw(frame.pixels.data(), frame.width, dst, pitch, area);
    if (const vga::Frame* note = Note()) DrawNote(*note, dst, pitch);
    // Drawn over whatever part was redrawn, so it stays where it is.
    mark_shown_ = RecordingOn();
    if (mark_shown_) DrawRecordingMark(dst, pitch, surface->w, surface->h);
    if (!direct) {
      SDL_ConvertPixels(area.w, area.h, SDL_PIXELFORMAT_ARGB8888,
                        dst + static_cast<std::size_t>(area.y) * pitch + area.x, pitch * 4,
                        pf->format,
                        static_cast<std::uint8_t*>(surface->pixels) + area.y * surface->pitch +
                            area.x * pf->BytesPerPixel,
                        surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect r{area.x, area.y, area.w, area.h};
    SDL_UpdateWindowSurfaceRects(window_, &r, 1);
    return true;
  }

  bool RecordingOn() const { return o_.recording && o_.recording->active(); }

  // A red dot in the window's top right corner while a recording runs; the recording, drawn
  // from the adapter's state, never has it.
  static void DrawRecordingMark(std::uint32_t* dst, int pitch, int w, int h) {
    const int r = std::max(4, h / 60);
    const int cx = w - 2 * r, cy = 2 * r;
    for (int dy = -r; dy <= r; ++dy) {
      if (cy + dy < 0 || cy + dy >= h) continue;
      int dx = 0;
      while ((dx + 1) * (dx + 1) + dy * dy <= r * r) ++dx;
      std::uint32_t* row = dst + static_cast<std::size_t>(cy + dy) * pitch;
      for (int x = std::max(0, cx - dx); x <= std::min(w - 1, cx + dx); ++x) row[x] = 0xFFE01010u;
    }
  }

  // Scroll Lock, which no DOS program reads as a key: a recording into the shots folder, or
  // the end of the one under way.
  void ToggleRecording() {
    if (!o_.recording) return;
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

  // The note over the bottom row: a failure's, else the sound's while it lasts.
  const vga::Frame* Note() const { return note_ ? note_.get() : sound_note_.get(); }

  // A note over the picture's bottom row, scaled as the picture is.
  void DrawNote(const vga::Frame& n, std::uint32_t* dst, int pitch) {
    const Rect& pic = fit_.rect;
    const int nh = std::max(16, pic.h / 25);
    const Rect where{pic.x, pic.y + pic.h - nh, pic.w, nh};
    const Fit fit{std::max(1, where.w / n.width), std::max(1, where.h / n.height), where};
    Scaler note;
    note.Prepare(n.width, n.height, fit, o_.scale);
    note.Draw(n.pixels.data(), n.width, dst, pitch, where);
  }

  // The program failed: its text screen, where a DOS program's message is, with a note along
  // the bottom, and the same text on standard error.
  void ShowNote() {
    closing_ = std::make_unique<vga::State>(s_.state());
    vga::State& shown = *closing_;
    if (!vga::IsTextMode(shown.mode)) {
      // A picture hides text memory, and its palette (faded to black, often) is not text's.
      shown.mode = vga::kTextMode;
      shown.cols = vga::kCols;
      shown.dac = vga::DefaultDac(vga::kTextMode);
    }
    // The note takes the bottom row: text there moves up a row, as a console's next line would.
    const int cols = shown.cols;
    const auto bottom = shown.text.begin() + (vga::kRows - 1) * cols;
    const auto end = shown.text.begin() + vga::kRows * cols;
    if (std::any_of(bottom, end,
                    [](const vga::Cell& c) { return c.ch != ' ' && c.ch != 0 && c.ch != 0xFF; })) {
      std::copy(shown.text.begin() + cols, end, shown.text.begin());
      std::fill(bottom, end, vga::Cell{});
    }
    ++shown.version;
    std::fputs(FailureReport(s_.state(), s_.exit_code()).c_str(), stderr);
    char note[96];
    std::snprintf(note, sizeof note, " The program ended with exit code %d. Press a key to close. ",
                  s_.exit_code());
    std::string title = std::string(o_.title) + " - exit code " + std::to_string(s_.exit_code());
    SDL_SetWindowTitle(window_, title.c_str());
    note_ = NoteFrame(note);
    force_draw_ = true;
  }

  // One row of text cells, black on light grey, through the same font.
  std::unique_ptr<vga::Frame> NoteFrame(const std::string& text) const {
    vga::State row;
    vga::SetMode(row, vga::kTextMode);
    for (int c = 0; c < vga::kCols; ++c) {
      const char ch = c < static_cast<int>(text.size()) ? text[c] : ' ';
      row.text[c] = vga::Cell{static_cast<std::uint8_t>(ch), 0x70};
    }
    vga::Frame f;
    vga::Render(row, *font_, true, false, f);
    // Its top row of cells.
    f.height = 16;
    f.pixels.resize(static_cast<std::size_t>(f.width) * f.height);
    return std::make_unique<vga::Frame>(std::move(f));
  }

  // The card's note (no sound device) over the bottom row for a while, once; a failure's note
  // takes its place.
  void UpdateSoundNote(Clock::time_point now) {
    if (sound::Card* card = s_.sound()) {
      const std::string note = card->TakeNote();
      if (!note.empty() && !sound_note_) {
        std::string text = " " + note + " ";
        text[1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[1])));
        sound_note_ = NoteFrame(text);
        sound_note_until_ = now + kSoundNoteTime;
        force_draw_ = true;
      }
    }
    if (sound_note_ && now >= sound_note_until_) {
      sound_note_.reset();
      force_draw_ = true;
    }
  }

  // Print Screen: the native picture and the one as shown, into the pictures folder.
  void Screenshot() {
    std::string error;
    const std::string folder = ShotFolder(error);
    if (folder.empty()) {
      std::fprintf(stderr, "vgaterm: cannot save the screenshot: %s\n", error.c_str());
      return;
    }
    const std::string base = folder + "/vgaterm-" + Timestamp();
    const std::string native = base + "-native.png";
    if (SaveShot(Shown(), native, error)) {
      std::fprintf(stderr, "vgaterm: saved %s\n", native.c_str());
    } else {
      std::fprintf(stderr, "vgaterm: cannot save the screenshot: %s\n", error.c_str());
    }
    const std::string as_shown = base + "-shown.png";
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    vga::Frame shown;
    if (surface) {
      shown.width = surface->w;
      shown.height = surface->h;
      shown.pixels.resize(static_cast<std::size_t>(shown.width) * shown.height);
    }
    // The surface holds what the window shows.
    if (!surface || SDL_ConvertPixels(shown.width, shown.height, surface->format->format,
                                      surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888,
                                      shown.pixels.data(), shown.width * 4) != 0) {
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
  int x_fd_ = -1;                 // the X connection, on X11
  FdWatcher* watcher_ = nullptr;  // elsewhere
  Uint32 fd_event_ = 0;           // the watcher's
  std::vector<SDL_Event> events_;  // what woke the last wait
  const vga::Font* font_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::unique_ptr<FullScreen> full_;
  std::unique_ptr<vga::Frame> note_;  // the note's row, once the program has failed
  std::unique_ptr<vga::State> closing_;  // the screen after a failure
  std::unique_ptr<vga::Frame> sound_note_;  // the sound's note, until sound_note_until_
  Clock::time_point sound_note_until_{};
  std::array<Rendered, 4> frames_;    // the one on screen and other phases of its memory
  Rendered* shown_ = nullptr;         // the one on screen
  std::uint64_t uses_ = 0;
  Scaler scaler_;
  Fit fit_;                           // where shown_ is
  SDL_Surface* surface_ = nullptr;    // what it was drawn into, and its size then
  int surface_w_ = 0, surface_h_ = 0;
  std::vector<std::uint32_t> canvas_;  // for surfaces of another pixel format
  bool surface_error_ = false;
  Clock::time_point epoch_ = Clock::now();
  Clock::time_point last_content_{};
  bool force_draw_ = true, dirty_ = false, note_dismissed_ = false;
  bool mark_shown_ = false;
};

}  // namespace

bool WindowAvailable() {
  const bool named = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  if (!named && !std::getenv("SDL_VIDEODRIVER")) return false;
  SkipUnreachableWayland();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const bool real = RealDriver();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return real;
}

int RunWindow(Session& session, const WindowOptions& options) {
  std::string error;
  Window window(session, options);
  if (!window.Open(error)) {
    std::fprintf(stderr, "vgaterm: no window (%s); --headless runs without one\n",
                 error.c_str());
    session.End();
    return 1;
  }
  return window.Run();
}

}  // namespace vgaterm
