#include "pc/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "machine/keys.h"
#include "pc/adapter/render.h"
#include "pc/adapter/scale.h"
#include "pc/host/capture.h"
#include "pc/host/signals.h"
#include "pc/runtime/font.h"
#include "pc/runtime/frames.h"
#include "pc/runtime/overlay.h"
#include "pc/runtime/report.h"
#include "pc/sound/card.h"
#include "pc/window/fullscreen.h"
#include "pc/window/keys.h"
#include "pc/window/watcher.h"
#include "pc/window/x11.h"

namespace vgaterm {
namespace {

using machine::kAlt;
using machine::kCtrl;

// How long a note about the sound stays over the bottom row, and one about a screenshot.
constexpr auto kSoundNoteTime = std::chrono::seconds(5);
constexpr auto kShotNoteTime = std::chrono::seconds(2);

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

class Window final : public Output {
 public:
  Window(Session& s, const WindowOptions& o) : s_(s), o_(o), capture_(o.recording) {}

  ~Window() {
    EndAtOnce x_server_waits;
    full_.reset();
    if (window_) X11DestroyWindow(window_);
    SDL_Quit();
  }

  bool Open(std::string& error) {
    // SDL waits here for the X server and the window manager, the map above all, outside the
    // loop that takes vgaterm's signals.
    EndAtOnce x_server_waits;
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
    int w = kShownWidth, h = kShownHeight;
    SDL_DisplayMode dm;
    if (o_.zoom > 0) {
      w = o_.zoom * kShownWidth / 3;
      h = o_.zoom * kShownHeight / 3;
    } else if (SDL_GetDesktopDisplayMode(0, &dm) == 0 && dm.h > 0 && dm.h * 9 / 10 < h) {
      h = dm.h * 9 / 10 / 3 * 3;
      w = h * 4 / 3;
    }
    // Shown once it has its class: SDL names it after the executable.
    window_ = SDL_CreateWindow(o_.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window_) return Fail(error);
    X11SetClass(window_, o_.wm_class);
    X11WatchWindow(window_);
    SDL_ShowWindow(window_);
    if (!SDL_GetWindowSurface(window_)) return Fail(error);
    full_ = std::make_unique<FullScreen>(window_);
    SDL_SetWindowMinimumSize(window_, kShownWidth / 3, kShownHeight / 3);
    if (o_.fullscreen) ToggleFullScreen();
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
      // Ctrl-Break was the user's own doing: no failure to tell of.
      if (s_.exit_code() == 0 || s_.ended_by_break()) return false;
      ShowNote();
    }
    UpdateSoundNote(now);
    if (shot_note_ && now >= shot_note_until_) {
      shot_note_.reset();
      force_draw_ = true;
    }
    Draw(now);
    return !note_dismissed_;
  }

  // The X connection; until the next refresh when a frame is due, until the next blink toggle
  // while something blinks.
  Clock::time_point AddWaits(std::vector<pollfd>& fds, Clock::time_point now) override {
    if (x_fd_ >= 0) fds.push_back({x_fd_, POLLIN, 0});
    Clock::time_point wake = pacer_.NextDue(Shown(), s_.ended(), now);
    if (sound_note_) wake = std::min(wake, sound_note_until_);
    if (shot_note_) wake = std::min(wake, shot_note_until_);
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
      Keep(ev);
    } while (SDL_PollEvent(&ev));
  }

  // What SDL has now; whether there was anything.
  bool TakeEvents() {
    SDL_PumpEvents();
    SDL_Event ev;
    bool any = false;
    while (SDL_PollEvent(&ev)) {
      Keep(ev);
      any = true;
    }
    return any;
  }

  // An event to handle. The X events are looked at as they come, for the window's destruction:
  // their contents do not outlive the next poll.
  void Keep(const SDL_Event& ev) {
    X11WindowGone(&ev);
    if (ev.type != SDL_SYSWMEVENT && ev.type != fd_event_) events_.push_back(ev);
  }

  bool HandleInput(const std::vector<pollfd>&, Clock::time_point now) override {
    // Destroyed by someone else: closed.
    if (X11WindowGone(nullptr)) return false;
    for (const SDL_Event& ev : events_) {
      if (!HandleEvent(ev, now)) return false;
    }
    return true;
  }

 private:
  bool Fail(std::string& error) {
    error = SDL_GetError();
    return false;
  }

  // What the window shows: the program's screen, or after a failure its text screen.
  const vga::State& Shown() const { return closing_ ? *closing_ : s_.state(); }

  // False when the window is closed.
  bool HandleEvent(const SDL_Event& ev, Clock::time_point now) {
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
        return OnKey(ev.key.keysym, now);
      case SDL_TEXTINPUT:
        OnText(ev.text.text);
        return true;
      default:
        return true;
    }
  }

  bool OnKey(const SDL_Keysym& k, Clock::time_point now) {
    const unsigned mods = ModsOf(k.mod);
    // The window's own keys.
    if ((k.sym == SDLK_RETURN && mods == kAlt) || (k.sym == SDLK_F11 && mods == 0)) {
      ToggleFullScreen();
      return true;
    }
    // Ctrl+1 too, by the key's place (the 1 of a US keyboard), for desktops that take Print
    // Screen for themselves: the BIOS reports nothing for it, so no DOS program can miss it.
    if (k.sym == SDLK_PRINTSCREEN || (k.scancode == SDL_SCANCODE_1 && mods == kCtrl)) {
      PrintScreen(now);
      return true;
    }
    if (k.sym == SDLK_SCROLLLOCK) {
      capture_.ToggleRecording();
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

  void ToggleFullScreen() {
    std::string error;
    if (!full_->Toggle(error)) std::fprintf(stderr, "vgaterm: no full screen: %s\n", error.c_str());
    force_draw_ = true;
  }

  // Both shots, then a note of where they went for a while. The shot as shown is the window's
  // without the note of a shot before.
  void PrintScreen(Clock::time_point now) {
    if (shot_note_) {
      shot_note_.reset();
      force_draw_ = true;
      Draw(now);
    }
    const std::string note =
        capture_.PrintScreen(Shown(), [this](vga::Frame& f) { return ReadWindow(f); });
    shot_note_ = NoteFrame(" " + note + " ");
    shot_note_until_ = now + kShotNoteTime;
    force_draw_ = true;
  }

  void Draw(Clock::time_point now) {
    const auto due = pacer_.At(Shown(), s_.ended(), force_draw_, *font_, now);
    if (due && Show(due->next->frame, due->from, due->to)) pacer_.Drawn(*due);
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
    const auto [area, whole] = AreaToRedraw(
        frame, pacer_.shown(), from, to, scaler_, fit, fit_,
        force_draw_ || surface != surface_ || surface->w != surface_w_ ||
            surface->h != surface_h_ || Note(),
        surface->w, surface->h);
    if (!whole && area.empty()) return true;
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
    if (const vga::Frame* note = Note()) DrawNote(*note, fit_.rect, o_.scale, dst, pitch);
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

  bool RecordingOn() const { return capture_.recording(); }

  // The note over the bottom row: a screenshot's while it lasts, else a failure's, else the
  // sound's while it lasts.
  const vga::Frame* Note() const {
    if (shot_note_) return shot_note_.get();
    return note_ ? note_.get() : sound_note_.get();
  }

  // The program failed: its text screen, where a DOS program's message is, with a note along
  // the bottom, and the same text on standard error.
  void ShowNote() {
    closing_ = std::make_unique<vga::State>(FailureScreen(s_.state()));
    std::fputs(FailureReport(s_.state(), s_.exit_code(), s_.failed_file()).c_str(), stderr);
    const std::string note = FailureNote(s_.exit_code(), s_.failed_file());
    std::string title = std::string(o_.title) + " - exit code " + std::to_string(s_.exit_code());
    SDL_SetWindowTitle(window_, title.c_str());
    note_ = NoteFrame(note);
    force_draw_ = true;
  }

  std::unique_ptr<vga::Frame> NoteFrame(const std::string& text) const {
    return std::make_unique<vga::Frame>(NoteRow(text, *font_));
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

  // What the window shows, from its surface; false, told, when it cannot be read.
  bool ReadWindow(vga::Frame& shown) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface) {
      shown.width = surface->w;
      shown.height = surface->h;
      shown.pixels.resize(static_cast<std::size_t>(shown.width) * shown.height);
    }
    if (!surface || SDL_ConvertPixels(shown.width, shown.height, surface->format->format,
                                      surface->pixels, surface->pitch, SDL_PIXELFORMAT_ARGB8888,
                                      shown.pixels.data(), shown.width * 4) != 0) {
      std::fprintf(stderr, "vgaterm: cannot read the window: %s\n", SDL_GetError());
      return false;
    }
    return true;
  }

  // The window was closed: the program goes too, and when it goes as asked that is a success.
  int Close() {
    if (s_.ended()) return s_.exit_code();
    const int code = s_.End();
    return s_.ended_as_asked() ? 0 : code;
  }

  Session& s_;
  const WindowOptions& o_;
  Capture capture_;                // Print Screen's and Scroll Lock's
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
  std::unique_ptr<vga::Frame> shot_note_;  // where a screenshot went, until shot_note_until_
  Clock::time_point shot_note_until_{};
  FramePacer pacer_{Clock::now()};    // what is drawn when, and the frames drawn
  Scaler scaler_;
  Fit fit_;                           // where the one on screen is
  SDL_Surface* surface_ = nullptr;    // what it was drawn into, and its size then
  int surface_w_ = 0, surface_h_ = 0;
  std::vector<std::uint32_t> canvas_;  // for surfaces of another pixel format
  bool surface_error_ = false;
  bool force_draw_ = true, note_dismissed_ = false;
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
