#!/usr/bin/python3
"""The page's side of docs/security.md: a pack is untrusted on the page too.

  security_test.py hostile VGATERM GALVERO GALVERO_PACK DEMO_PACK SITE
      A site made (galvero-pack site) of the demo pack with hostile files in place of its programs
      (script and markup as gifs\\2SHOW.EXE, music\\DMP.EXE, vornapp\\VORN.VRN) and headers
      without the console's key in its art: walked on the page and on native vgaterm, each
      point's screen is the same (the programs are bad commands, the headers text), nothing of
      the pack runs as code, and the page asks only for its own files (the pack's by fetch,
      as data), with no report against its Content-Security-Policy.
  security_test.py policy SITE
      The policy refuses what the page never does: eval, new Function, code in a string to
      setTimeout, an inline script, a fetch, an import or a picture from another origin (a
      server of the test's own, which must get nothing); and the site's code holds no eval.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The page's driver and helpers, which the benchmarks share.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from webpage import Page, need_site, serve
from walk_test import PICTURE, TEXT, report, walk_against_native


# What the page would run, were a pack's files code to it.
HOSTILE = {
    "gifs/2SHOW.EXE": b"window.pwned = '2show';\n",
    "music/DMP.EXE": b"export default function () { window.pwned = 'dmp'; }\n",
    "vornapp/VORN.VRN": b"<script>window.pwned = 'vorn';</script>\n",
}
# Headers without the key, refused at their letter: they show as text and draw nothing.
FORGED_ART = (b"\x1b_M19:\r\n\x1b_W0;64000:\xff\xff\xff\r\n\x1b_P0;1:\x3f\x3f\x3f\r\n"
              b"\x1b_V:\x1b_S:\r\nplain art after them\r\n")

WALK = [
    ("opening-1", [], "mode 19 10\nquiet 0.3 10\n"),
    ("main-menu", ["esc"], "wait 1\nquiet 0.5 10\n"),
    ("art-menu", ["1"], PICTURE),
    ("forged-headers-as-text", ["1"], TEXT),
    ("art-menu-again", ["esc"], "mode 19 10\nquiet 0.5 10\n"),
    ("main-menu-from-art", ["3"], PICTURE),
    ("gallery-menu", ["2"], PICTURE),
    ("viewer-a-bad-command", ["1"], "wait 1\nquiet 0.5 10\n"),
    ("main-menu-from-gallery", ["e"], PICTURE),
    ("music-menu", ["3"], PICTURE),
    ("player-a-bad-command", ["2"], "wait 1\nquiet 0.5 10\n"),
    ("main-menu-from-music", ["e"], PICTURE),
    ("info-viewer-a-bad-command", ["4"], "wait 1\nquiet 0.5 10\n"),
    ("closing-1", ["5"], "mode 19 10\nquiet 0.3 10\n"),
    ("closing-2", [], "wait 3\nmode 19 10\nquiet 0.3 10\n"),
    ("closing-3", [], "wait 5\nmode 19 10\nquiet 0.3 10\n"),
]

# Reports of the policy's refusals, from the document's start.
WATCH_POLICY = """
window.refused = [];
document.addEventListener('securitypolicyviolation',
  (e) => window.refused.push(`${e.effectiveDirective} ${e.blockedURI}`));
"""


def hostile_pack(demo_pack, out):
    shutil.copytree(demo_pack, out)
    for rel, data in HOSTILE.items():
        with open(os.path.join(out, rel), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "ansi/thistle.ans"), "wb") as f:
        f.write(FORGED_ART)


def make_site(galvero_pack, pack, out):
    """The site of `pack`, as an author makes it."""
    r = subprocess.run([galvero_pack, "site", pack, out], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"galvero-pack site failed: {r.stderr}")


def requests_seen(page):
    """The page's requests so far: (url, resource type) each."""
    return [(e["params"]["request"]["url"], e["params"].get("type", ""))
            for e in page.browser.events if e.get("method") == "Network.requestWillBeSent"]


def check_requests(requests, url, site):
    """What is wrong with the page's requests: each for a file of the site, at its origin, the
    pack's by fetch only, scripts only the site's own."""
    wrong = []
    for address, kind in requests:
        if not address.startswith(url):
            wrong.append(f"a request elsewhere: {address} ({kind})")
            continue
        path = urllib.parse.unquote(urllib.parse.urlsplit(address).path).lstrip("/") or \
            "index.html"
        if not os.path.isfile(os.path.join(site, path)):
            wrong.append(f"a request for what the site does not have: {address} ({kind})")
        if path.startswith("pack/") and kind != "Fetch":
            wrong.append(f"a pack file asked for as {kind}: {address}")
        if kind == "Script" and (path.startswith("pack/") or not path.endswith(".js")):
            wrong.append(f"a script that is not the site's own code: {address}")
    return wrong


def hostile(vgaterm, galvero, galvero_pack, demo_pack, site):
    scratch = tempfile.mkdtemp(prefix="web-hostile-")
    try:
        pack = os.path.join(scratch, "hostile-pack")
        hostile_pack(demo_pack, pack)
        hostile_site = os.path.join(scratch, "site")
        make_site(galvero_pack, pack, hostile_site)
        served = []
        with serve(hostile_site, served) as url, Page(url) as page:
            page.browser.call("Network.enable")
            page.browser.call("Page.addScriptToEvaluateOnNewDocument", source=WATCH_POLICY)
            walked = os.path.join(scratch, "walk")
            os.makedirs(walked)
            failed = walk_against_native(vgaterm, galvero, pack, url, walked, WALK, page=page)
            pwned = page.evaluate("window.pwned ?? null")
            if pwned is not None:
                failed.append(f"a pack's file ran as code on the page: {pwned}")
            refused = page.evaluate("window.refused")
            failed += [f"the policy refused the page's own {r}" for r in refused]
            requests = requests_seen(page)
            failed += check_requests(requests, url, hostile_site)
        served_paths = sorted({urllib.parse.unquote(p.split("?")[0]) for p in served})
        print(f"{len(requests)} requests seen, {len(served_paths)} paths served")
        for name in HOSTILE:
            if f"/pack/{name}" not in served_paths:
                failed.append(f"{name} was not loaded into the page's file system")
        return report(failed, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


# Each attempt in the page, and what it must come to: the value the expression gives. Code the
# driver evaluates is let past the policy itself, so each attempt runs in a task of the page's.
def later(attempt):
    return ("new Promise((done) => setTimeout(() => { try { " + attempt +
            "; done('ran'); } catch (e) { done(e.name); } }, 0))")


ATTEMPTS = [
    ("eval", later("eval('1')"), "EvalError"),
    ("new Function", later("new Function('return 1')()"), "EvalError"),
    ("setTimeout with code in a string",
     "new Promise((done) => { window.ranFromString = false; "
     "try { setTimeout('window.ranFromString = true', 0); } catch (e) {} "
     "setTimeout(() => done(window.ranFromString ? 'ran' : 'refused'), 200); })",
     "refused"),
    ("an inline script",
     "new Promise((done) => { window.inlineRan = false; "
     "const s = document.createElement('script'); "
     "s.textContent = 'window.inlineRan = true'; document.head.appendChild(s); "
     "setTimeout(() => done(window.inlineRan ? 'ran' : 'refused'), 200); })",
     "refused"),
    ("a fetch from another origin",
     "fetch('{other}data.bin').then(() => 'fetched', (e) => e.name)", "TypeError"),
    ("an import from another origin",
     "import('{other}code.js').then(() => 'imported', (e) => e.name)", "TypeError"),
    ("a picture from another origin",
     "new Promise((done) => { const i = new Image(); i.onload = () => done('loaded'); "
     "i.onerror = () => done('refused'); i.src = '{other}picture.png'; })",
     "refused"),
]

CODE_FROM_STRINGS = re.compile(r"\beval\s*\(|\bnew\s+Function\s*\(|(?<![\w.$])Function\s*\(")


def policy(site):
    failed = []
    for top, dirs, names in os.walk(site):
        if os.path.relpath(top, site).split(os.sep)[0] == "pack":
            continue
        for name in names:
            if name.endswith((".js", ".html")):
                with open(os.path.join(top, name), encoding="utf-8", errors="replace") as f:
                    for m in CODE_FROM_STRINGS.finditer(f.read()):
                        failed.append(f"{name}: code made from a string: {m.group(0)}")
    other_files = tempfile.mkdtemp(prefix="web-other-")
    try:
        for name, data in (("data.bin", b"secret"), ("code.js", b"window.pwned = 1;\n"),
                           ("picture.png", b"")):
            with open(os.path.join(other_files, name), "wb") as f:
                f.write(data)
        asked = []
        with serve(site) as url, serve(other_files, asked) as other, Page(url) as page:
            page.browser.call("Page.addScriptToEvaluateOnNewDocument", source=WATCH_POLICY)
            page.open("?test")
            for what, expression, want in ATTEMPTS:
                got = page.evaluate(expression.replace("{other}", other))
                print(f"{what}: {got}")
                if got != want:
                    failed.append(f"{what}: {got}, not {want}")
            time.sleep(0.2)
            refused = page.evaluate("window.refused")
            if len(refused) < len(ATTEMPTS):
                failed.append(f"{len(refused)} refusals reported for {len(ATTEMPTS)} attempts: "
                              f"{refused}")
        if asked:
            failed.append(f"the other origin was asked for {asked}")
    finally:
        shutil.rmtree(other_files)
    if failed:
        print("\n".join(failed), file=sys.stderr)
        return 1
    return 0


def main():
    if len(sys.argv) == 7 and sys.argv[1] == "hostile":
        need_site(sys.argv[6])
        return hostile(*sys.argv[2:7])
    if len(sys.argv) == 3 and sys.argv[1] == "policy":
        need_site(sys.argv[2])
        return policy(sys.argv[2])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
