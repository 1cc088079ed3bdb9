#include "tests/support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/proc.h"

namespace support {
namespace {

// The XWD file's header: big-endian 32-bit fields.
std::uint32_t Field(const std::uint8_t* header, int n) {
  const std::uint8_t* p = header + 4 * n;
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The server that holds display `n`, from its lock file; 0 when there is none.
long LockHolder(int n) {
  const std::string lock = ReadFile("/tmp/.X" + std::to_string(n) + "-lock");
  return lock.empty() ? 0 : std::strtol(lock.c_str(), nullptr, 10);
}

// A live server holds display `n` (a lock left by one that died does not count: the next
// server takes it over).
bool Taken(int n) {
  if (ReadFile("/tmp/.X" + std::to_string(n) + "-lock").empty()) return false;
  const long pid = LockHolder(n);
  return pid <= 0 || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

}  // namespace

Command Xvfb::OnDisplay(Command c) const {
  c.env.insert(c.env.end(), {"DISPLAY=" + display_, kNoSessionBus});
  c.unset.insert(c.unset.end(), {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
  return c;
}

Xvfb::Xvfb(int width, int height) : width_(width), height_(height) {
  // The screen file in memory where there is a tmpfs for it: on a disk every frame the server
  // draws would dirty file pages, and take several times as long.
  fb_dir_ = std::make_unique<ScratchDir>("xvfb", access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "");
  const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
  for (int n = 90 + getpid() % 50; n < 200 && display_.empty(); ++n) {
    if (Taken(n)) continue;
    const std::string d = ":" + std::to_string(n);
    server_ = std::make_unique<Process>(Command{
        .argv = {XVFB_EXE, d, "-screen", "0", geometry, "-fbdir", fb_dir_->path(), "-nolisten",
                 "tcp", "-br"},
        .quiet = true});
    if (!server_->started()) return;
    // Up when its socket exists and the lock is this server's: another server may have taken
    // the number meanwhile (tests start servers side by side), and then this one ends and the
    // next number is tried.
    const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
    for (int i = 0; i < 300 && !server_->Ended(); ++i) {
      if (access(sock.c_str(), F_OK) == 0 && LockHolder(n) == server_->pid()) {
        display_ = d;
        if (Connect()) break;
        display_.clear();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (display_.empty()) Stop();
  }
  if (display_.empty()) return;
  const std::string file = fb_dir_->path() + "/Xvfb_screen0";
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 100) {
    void* m = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (m != MAP_FAILED) {
      fb_ = static_cast<const std::uint8_t*>(m);
      fb_size_ = static_cast<std::size_t>(st.st_size);
    }
  }
  if (fd >= 0) close(fd);
  if (!fb_) return;
  // The header (its size includes the window name), the colour map, then 32-bit pixels.
  const std::size_t header = Field(fb_, 0);
  const std::size_t colours = Field(fb_, 19);
  stride_ = Field(fb_, 12);
  const std::size_t offset = header + colours * 12;
  if (Field(fb_, 11) == 32 && offset + stride_ * height_ <= fb_size_) pixels_ = fb_ + offset;
}

Xvfb::~Xvfb() {
  if (x_) XCloseDisplay(x_);
  if (fb_) munmap(const_cast<std::uint8_t*>(fb_), fb_size_);
  Stop();
}

// SIGTERM, so that the server removes its lock file.
void Xvfb::Stop() {
  if (!server_) return;
  server_->Signal(SIGTERM);
  server_->Wait(5000);
  server_.reset();
}

bool Xvfb::Connect() {
  if (!x_ && !display_.empty()) x_ = XOpenDisplay(display_.c_str());
  return x_ != nullptr;
}

std::uint32_t Xvfb::Pixel(int x, int y) const {
  if (!pixels_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const std::uint8_t* p = pixels_ + y * stride_ + x * 4;  // B, G, R, unused
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

Image Xvfb::Grab(const ScreenRect& r) const {
  Image img;
  img.width = r.w;
  img.height = r.h;
  img.rgb.resize(static_cast<std::size_t>(r.w) * r.h * 3);
  std::uint8_t* out = img.rgb.data();
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) {
      const std::uint32_t p = Pixel(x, y);
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
    }
  }
  return img;
}

bool Xvfb::Send(const std::string& keysym, bool down) {
  if (display_.empty() || !Connect()) return false;
  const KeySym sym = XStringToKeysym(keysym.c_str());
  if (sym == NoSymbol) return false;
  const KeyCode code = XKeysymToKeycode(x_, sym);
  if (code == 0) return false;
  XTestFakeKeyEvent(x_, code, down ? True : False, CurrentTime);
  XFlush(x_);
  return true;
}

bool Xvfb::Press(const std::string& keysym) { return Send(keysym, true); }

bool Xvfb::FocusAndPress(const std::string& xdotool, const std::string& key,
                         std::string& error) const {
  const std::vector<std::vector<std::string>> steps = {
      {"search", "--sync", "--name", "^vgaterm: ", "windowfocus", "--sync"}, {"key", key}};
  for (const std::vector<std::string>& args : steps) {
    std::vector<std::string> argv = {xdotool};
    argv.insert(argv.end(), args.begin(), args.end());
    const Result r = Run({.argv = argv, .env = {"DISPLAY=" + display_}});
    if (r.exit_code != 0) {
      error = "xdotool " + args[0] + ": " + r.err;
      return false;
    }
  }
  return true;
}
bool Xvfb::Release(const std::string& keysym) { return Send(keysym, false); }

bool Xvfb::PretendFullScreenManager() {
  if (display_.empty() || !Connect()) return false;
  const Window root = DefaultRootWindow(x_);
  // The manager's check window names itself, and the root names it.
  const Window check = XCreateSimpleWindow(x_, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom check_atom = XInternAtom(x_, "_NET_SUPPORTING_WM_CHECK", False);
  for (const Window w : {root, check}) {
    XChangeProperty(x_, w, check_atom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&check), 1);
  }
  const Atom supported[] = {XInternAtom(x_, "_NET_WM_STATE", False),
                            XInternAtom(x_, "_NET_WM_STATE_FULLSCREEN", False)};
  XChangeProperty(x_, root, XInternAtom(x_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 2);
  XSync(x_, False);
  return true;
}

bool Xvfb::RedirectMaps() {
  if (display_.empty() || !Connect()) return false;
  // Only one client may redirect: another's turns this into BadAccess, which must not end the
  // test.
  XSync(x_, False);
  static bool refused;
  refused = false;
  const auto before = XSetErrorHandler([](Display*, XErrorEvent*) {
    refused = true;
    return 0;
  });
  XSelectInput(x_, DefaultRootWindow(x_), SubstructureRedirectMask);
  XSync(x_, False);
  XSetErrorHandler(before);
  return !refused;
}

bool Xvfb::MapRequested(int timeout_ms) {
  if (!x_) return false;
  return WaitUntil(
      [&] {
        XEvent ev;
        return XCheckTypedEvent(x_, MapRequest, &ev) == True;
      },
      timeout_ms);
}

bool Xvfb::AskToClose() {
  if (display_.empty() || !Connect()) return false;
  const Window w = MappedTop();
  if (w == 0) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(x_, w, False, NoEventMask, &ev);
  XSync(x_, False);
  return true;
}

unsigned long Xvfb::MappedTop() {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && found == 0; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x_, children[i], &a) && a.map_state == IsViewable &&
        a.c_class == InputOutput) {
      found = children[i];
    }
  }
  if (children) XFree(children);
  return found;
}

bool Xvfb::TopWindow(ScreenRect& out) {
  if (display_.empty() || !Connect()) return false;
  const Window w = MappedTop();
  XWindowAttributes a;
  if (w == 0 || !XGetWindowAttributes(x_, w, &a)) return false;
  out = {a.x, a.y, a.width, a.height};
  return true;
}

}  // namespace support
