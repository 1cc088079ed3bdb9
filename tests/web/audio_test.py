#!/usr/bin/python3
"""The music menu's module reaches Web Audio on the page: the page's audio tap (test mode: every
sample handed to Web Audio) holds the module as dmp itself renders it natively (DMP_WAV) at the
pack's settings, sample for sample correlated above 0.99 once both are taken from their first
sound.

usage: audio_test.py DMP DEMO_PACK SITE
"""
import base64
import math
import os
import struct
import subprocess
import sys
import tempfile
import time
import wave

# The page's driver and helpers, which the benchmarks share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from webpage import Page, need_site, serve

# The demo pack's vornuse.cfg: two channels at 44100 Hz; the music menu's second module.
RATE, CHANNELS = 44100, 2
MODULE = "music/lodestar.s3m"
PLAYED = 3.0     # seconds the page plays it
COMPARED = 2.0   # seconds compared, from the first sound
LEVEL = 300      # a sample this loud is the module's first sound
SLACK = 32       # frames either way searched for the best alignment
WANT = 0.99


def first_sound(samples):
    return next((i - i % CHANNELS for i, v in enumerate(samples) if abs(v) > LEVEL), None)


def correlation(a, b):
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    sab = saa = sbb = 0.0
    for x, y in zip(a, b):
        x -= ma
        y -= mb
        sab += x * y
        saa += x * x
        sbb += y * y
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else 0.0


def rendered(dmp, pack):
    """dmp's own render of the module at the pack's settings: interleaved 16-bit samples."""
    with tempfile.TemporaryDirectory(prefix="web-audio-") as scratch:
        out = os.path.join(scratch, "rendered.wav")
        env = {k: v for k, v in os.environ.items() if k not in ("VGATERM", "VGATERM_SOUND")}
        env["DMP_WAV"] = out
        r = subprocess.run([dmp, f"-s{RATE}", f"-c{CHANNELS}", "-t", "5",
                            os.path.join(pack, MODULE)], env=env, capture_output=True, text=True,
                           timeout=60)
        if r.returncode != 0:
            sys.exit(f"dmp's render failed ({r.returncode}): {r.stderr}")
        with wave.open(out) as w:
            if (w.getframerate(), w.getnchannels(), w.getsampwidth()) != (RATE, CHANNELS, 2):
                sys.exit(f"dmp rendered {w.getframerate()} Hz, {w.getnchannels()} channels")
            data = w.readframes(w.getnframes())
    return list(struct.unpack(f"<{len(data) // 2}h", data))


def heard(site):
    """The page's tap after the music menu's module played PLAYED seconds: rate, channels,
    interleaved 16-bit samples, and the page's failures."""
    with serve(site) as url, Page(url) as page:
        page.open("?test")
        page.press("esc")
        page.quiet(0.5)
        page.press("3")
        page.quiet(0.5)
        page.evaluate("galvero.audio.clear()")
        page.press("2")
        time.sleep(PLAYED)
        tap = page.evaluate("[galvero.audio.rate, galvero.audio.channels, "
                            "galvero.audio.base64(true)]")
        page.press("esc")
        page.quiet(0.5)
        failures = page.failures()
    rate, channels, data = tap
    pcm = base64.b64decode(data)
    return rate, channels, list(struct.unpack(f"<{len(pcm) // 2}h", pcm)), failures


def main():
    dmp, pack, site = sys.argv[1:4]
    need_site(site)
    want = rendered(dmp, pack)
    rate, channels, got, failures = heard(site)
    if failures:
        sys.exit("\n".join(failures))
    if (rate, channels) != (RATE, CHANNELS):
        sys.exit(f"Web Audio got {rate} Hz, {channels} channels, not {RATE} Hz, {CHANNELS}")
    a, b = first_sound(got), first_sound(want)
    if a is None:
        sys.exit(f"Web Audio got {len(got) // CHANNELS} frames, none above {LEVEL}")
    n = int(COMPARED * RATE) * CHANNELS
    if len(got) - a < n:
        sys.exit(f"Web Audio got {(len(got) - a) / CHANNELS / RATE:.2f} s of the module from its "
                 f"first sound, less than {COMPARED} s")
    best, offset = max((correlation(got[a + k * CHANNELS:a + k * CHANNELS + n], want[b:b + n]), k)
                       for k in range(-min(SLACK, a // CHANNELS), SLACK + 1))
    print(f"Web Audio's {COMPARED} s from the first sound against dmp's render: correlation "
          f"{best:.5f} at {offset} frames")
    if best <= WANT:
        sys.exit(f"correlation {best:.5f}, not above {WANT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
