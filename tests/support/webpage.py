"""What the page's tests and benchmarks share: the site served on loopback, the page in headless
Chromium at a size where the screen's pixels are whole blocks of the canvas, keys by vgaterm's
script names, the canvas read back and averaged to the screen's own size, and the comparison
with vgaterm's shots."""

import base64
import contextlib
import functools
import http.server
import io
import os
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    from cdp import Browser, find_chromium  # noqa: E402
    _no_driver = None
except ImportError as e:  # python3-websocket, which ./setup web installs
    _no_driver = e

# ctest's code for a skipped test (SKIP_RETURN_CODE).
SKIP = 77

# A canvas of 1600x1200: a 320x200 picture is exactly 5x6 canvas pixels a pixel, 720x400 text
# 3 rows a pixel (only its columns are filtered, 1440 to 1600).
WIDTH, HEIGHT = 1600, 1200


def skip(message):
    # CI always makes the web build: there, what would skip is a fault (a wrong path, say).
    if os.environ.get("CI") == "true":
        print(f"FAILED (CI makes the web build, so nothing may be missing): {message}", flush=True)
        sys.exit(1)
    print(f"SKIP: {message}", flush=True)
    sys.exit(SKIP)


def need_site(site):
    """The site's folder, or the test skipped with what is missing."""
    if not os.path.isfile(os.path.join(site, "index.html")) or not os.path.isfile(
            os.path.join(site, "pc.wasm")):
        skip(f"no web site at {site} (./run web build makes it)")
    if _no_driver is not None:
        skip(f"no DevTools driver: {_no_driver} (./setup web installs python3-websocket)")
    try:
        find_chromium()
    except RuntimeError as e:
        skip(str(e))


class _Quiet(http.server.SimpleHTTPRequestHandler):
    requests = None  # a list the server's requests are appended to, when set

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.requests is not None:
            self.requests.append(self.path)
        super().do_GET()


@contextlib.contextmanager
def serve(site, requests=None):
    """The site on http://127.0.0.1:PORT/ for the block: its base URL. Every path asked for is
    appended to `requests` when given."""
    handler = type("Handler", (_Quiet,), {"requests": requests})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(handler, directory=site))
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


# vgaterm's script key names as the browser's key events: code, key, Windows key code, text.
_NAMED = {
    "esc": ("Escape", "Escape", 27, None),
    "enter": ("Enter", "Enter", 13, "\r"),
    "space": ("Space", " ", 32, " "),
    "up": ("ArrowUp", "ArrowUp", 38, None),
    "down": ("ArrowDown", "ArrowDown", 40, None),
    "left": ("ArrowLeft", "ArrowLeft", 37, None),
    "right": ("ArrowRight", "ArrowRight", 39, None),
    "pgup": ("PageUp", "PageUp", 33, None),
    "pgdn": ("PageDown", "PageDown", 34, None),
}


def key_event(name):
    """The key event for one of vgaterm's script names (a digit, a letter or a named key)."""
    if name in _NAMED:
        return _NAMED[name]
    if len(name) == 1 and name.isdigit():
        return (f"Digit{name}", name, ord(name), name)
    if len(name) == 1 and name.isalpha():
        return (f"Key{name.upper()}", name, ord(name.upper()), name)
    raise ValueError(f"no key {name}")


class Page:
    """The page of a site in its own headless Chromium."""

    def __init__(self, url, width=WIDTH, height=HEIGHT):
        self.browser = Browser(width, height)
        self.browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                          deviceScaleFactor=1, mobile=False)
        self.url = url

    def close(self):
        self.browser.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def open(self, query=""):
        self.browser.navigate(self.url + query)
        self.browser.wait_for("window.galvero !== undefined && galvero.draws > 0", 30)

    def evaluate(self, expression):
        return self.browser.evaluate(expression)

    def press(self, *names):
        for name in names:
            code, key, vk, text = key_event(name)
            self.browser.key(code, key=key, text=text, key_code=vk)

    def draws(self):
        return self.evaluate("galvero.draws")

    def quiet(self, seconds, timeout=10.0):
        """Waits until nothing has been drawn for `seconds` (at most `timeout`, then goes on)."""
        deadline = time.monotonic() + timeout
        last, since = self.draws(), time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.05)
            now = self.draws()
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= seconds:
                return True
        return False

    def canvas(self):
        """The canvas's pixels as an RGB picture at its own size."""
        url = self.evaluate("document.getElementById('screen').toDataURL('image/png')")
        return Image.open(io.BytesIO(base64.b64decode(url.split(",", 1)[1]))).convert("RGB")

    def failures(self):
        """The page's console errors and uncaught exceptions."""
        return [m for m in self.browser.console_messages()
                if m.startswith("error:") or m.startswith("exception:")]


def averaged(canvas, size):
    """The canvas averaged to the screen's own size: each screen pixel the mean of the canvas
    area over it."""
    return canvas.resize(size, Image.BOX)


def differences(page_screen, shot):
    """How many pixels of the page's screen (averaged) are not the shot's. A picture's pixels are
    whole blocks of the canvas, so they must be equal. In text the sharp scaler mixes two
    neighbouring columns at an edge: a pixel is then a blend in which its own colour weighs most,
    so it must lie between its colour and a row neighbour's, at most half way (seen: 0.27), and
    to 1 for rounding where the neighbours are its colour."""
    if page_screen.size != shot.size:
        return shot.size[0] * shot.size[1]
    w, h = shot.size
    exact = WIDTH % w == 0 and HEIGHT % h == 0
    got_all = list(page_screen.getdata())
    want_all = list(shot.getdata())
    wrong = 0
    for i, (got, want) in enumerate(zip(got_all, want_all)):
        if got == want:
            continue
        if exact:
            wrong += 1
            continue
        x = i % w
        left = want_all[i - 1] if x > 0 else want
        right = want_all[i + 1] if x < w - 1 else want
        for c in range(3):
            spread = max(abs(left[c] - want[c]), abs(right[c] - want[c]))
            lo = min(left[c], want[c], right[c]) - 1
            hi = max(left[c], want[c], right[c]) + 1
            if not lo <= got[c] <= hi or abs(got[c] - want[c]) > 1 + spread / 2:
                wrong += 1
                break
    return wrong


def blank_rows(picture, rows):
    """`picture` with the pixel rows of `rows` (first, end) pairs black."""
    if not rows:
        return picture
    picture = picture.copy()
    for first, end in rows:
        picture.paste((0, 0, 0), (0, first, picture.size[0], end))
    return picture


def wait_for_screen(page, shot, timeout, out=None, name=None, leave_out=()):
    """Waits until the page's screen equals `shot` (a picture at the screen's own size), but for
    the pixel rows of `leave_out`: 0, or the differing pixels of the last look when `timeout` ran
    out (that look saved in `out`)."""
    deadline = time.monotonic() + timeout
    shot = blank_rows(shot, leave_out)
    while True:
        screen = blank_rows(averaged(page.canvas(), shot.size), leave_out)
        wrong = differences(screen, shot)
        if wrong == 0:
            return 0
        if time.monotonic() > deadline:
            if out is not None:
                screen.save(os.path.join(out, f"page-{name}.png"))
            return wrong
        time.sleep(0.1)


def run_headless(vgaterm, program, script, cwd, env=(), unset=(), timeout=120, options=()):
    """vgaterm headless running `program` with `script`: the completed process."""
    with tempfile.NamedTemporaryFile("w", suffix=".script", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        environ = {k: v for k, v in os.environ.items() if k not in unset}
        environ["SDL_AUDIODRIVER"] = "dummy"
        environ.update(e.split("=", 1) for e in env)
        return subprocess.run([vgaterm, "--headless", "--script", path, *options, "--", *program],
                              cwd=cwd, env=environ, capture_output=True, text=True,
                              timeout=timeout)
    finally:
        os.remove(path)
