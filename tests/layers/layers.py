#!/usr/bin/python3
"""The layer rules as a check: every #include of the tree's sources ("..." and any <...> that
names a file of the tree), and every path into the tree that a CMake file names, against what
its folder may use (RULES below; README's Layout says the same in words).

usage: layers.py ROOT [BUILD]

Prints each forbidden edge as FILE:LINE: what it names: the rule, and exits 1 if there is one.
BUILD is a build tree, where headers the build generates are found.
"""

import os
import re
import sys

# The code under test: what a test, a benchmark or a fuzz target may use.
CODE = ["machine/", "posix/", "platform/", "menu/", "info/", "doscmd/", "outside/", "pc/",
        "pack/", "testcard/", "packtool/"]
TESTS = CODE + ["tests/support/", "tests/fake/"]

# Each folder and what its files may use besides the files of that folder. A file belongs to
# the longest folder listed that holds it; in tests/*/ and bench/*/ each folder is its own, and
# the files right in tests/ or bench/ are tests/'s or bench/'s.
RULES = [
    # folder           may use                  because
    ("machine/",       [],                      "the PC's shared facts depend on nothing"),
    ("posix/",         [],                      "both ends' process plumbing depends on neither"),
    ("platform/",      ["machine/", "posix/"],  "the programs' PC reaches vgaterm only by the pty"),
    ("menu/",          ["platform/"],           "a program reaches the PC only by the platform"),
    ("info/",          ["platform/"],           "a program reaches the PC only by the platform"),
    ("doscmd/",        ["platform/"],           "a program reaches the PC only by the platform"),
    ("outside/",       ["platform/"],           "a program reaches the PC only by the platform"),
    ("testcard/",      ["platform/"],           "a program reaches the PC only by the platform"),
    ("pc/",            ["machine/", "posix/"],  "vgaterm sees the programs only through the pty"),
    ("pc/adapter/",    ["machine/"],            "the adapter depends on no pty, POSIX or output"),
    ("pack/",          ["machine/", "posix/"],  "the pack builder has its own encoders"),
    ("packtool/",      ["machine/", "posix/", "platform/", "menu/", "doscmd/", "outside/",
                        "pack/"],
                                                "the pack author's tool judges a pack with the "
                                                "programs' own readers, on the host"),
    ("web/pc/",        ["machine/", "pc/"],     "the page's PC is vgaterm's adapter and runtime "
                                                "with the page's calls"),
    ("web/dmp/",       ["platform/", "outside/"],
                                                "the page's player is dmp's own parts on one "
                                                "thread"),
    ("package/",       CODE,                    "the package installs what the tree builds"),
    ("cmake/",         [],                      "the build's own files"),
    ("tests/support/", ["machine/", "pack/"],   "every test shares it, so it sees neither end"),
    ("tests/fake/",    ["machine/", "posix/", "platform/", "tests/support/"],
                                                "the fake PC stands in for the platform"),
    ("tests/*/",       TESTS,                   "a test uses its own files, the shared ones and "
                                                "the code it tests"),
    ("bench/*/",       TESTS,                   "a benchmark uses its own files, the shared ones "
                                                "and the code it measures"),
    ("fuzz/",          TESTS,                   "a fuzz target uses its own files, the shared "
                                                "ones and the code it feeds"),
]
# The build's generated project.h (cmake/project.h.in): the version and the installed layout.
EVERYONE = ["cmake/"]
# Not code: documents that tests check and the package installs.
DOCUMENTS = ["docs/", "man/"]
# A folder's internal.h is for that folder's files only.
PRIVATE = "internal.h"

SOURCES = (".h", ".cpp", ".c", ".in")
CMAKE = ("CMakeLists.txt", ".cmake")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A path into the tree in a CMake file: from the top, or from the file's folder (up from it).
CMAKE_PATH = re.compile(r'(\$\{(?:CMAKE|PROJECT)_SOURCE_DIR\}/|\$\{CMAKE_CURRENT_SOURCE_DIR\}/|'
                        r'(?<![\w/.])(?=\.\./))([\w./+-]+)')


def rule_of(path):
    """(the folder `path` belongs to, its rule), or None for a file the rules do not place."""
    best = None
    for folder, uses, because in RULES:
        top = folder.split("*")[0]
        if not path.startswith(top):
            continue
        own = folder
        if "*" in folder:
            rest = path[len(top):]
            own = top + rest.split("/")[0] + "/" if "/" in rest else top
        if best is None or len(own) > len(best[0]):
            best = (own, folder, uses, because)
    return best


def listed(own, uses):
    """What a folder may use, as the messages say it."""
    if all(u in uses for u in CODE):
        uses = [u for u in uses if u not in CODE] + ["the code"]
    return ", ".join([own] + uses)


def files(root):
    """The tree's sources and CMake files, relative to the root; build trees left out."""
    for top, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and
                         not os.path.exists(os.path.join(top, d, "CMakeCache.txt")))
        for name in sorted(names):
            if name.endswith(SOURCES) or name.endswith(CMAKE):
                yield os.path.relpath(os.path.join(top, name), root)


def resolve(root, generated, templates, path, name, quoted):
    """Where `path`'s include of `name` is, relative to the root: for "name" beside the file
    first, then from the top, as the compiler looks; for <name> from the top only. A configured
    header is its template; "" for a header the build generates otherwise. None if the tree has
    no such file (for <name>, a system header)."""
    for base in (os.path.dirname(path), "") if quoted else ("",):
        candidate = os.path.normpath(os.path.join(base, name))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    if not quoted:
        return None
    for template in templates:
        if os.path.basename(template) == os.path.basename(name) + ".in":
            return template
    if any(g == name or g.endswith("/" + name) for g in generated):
        return ""
    return None


def generated_by(build):
    """The headers in the build tree, relative to it."""
    found = []
    for top, dirs, names in os.walk(build) if build else ():
        found += [os.path.relpath(os.path.join(top, n), build) for n in names if n.endswith(".h")]
    return found


def edges(root, build):
    """Every edge of the tree: (file, line, what it names, the file or folder it names)."""
    paths = list(files(root))
    templates = [p for p in paths if p.endswith(".in")]
    generated = generated_by(build)
    for path in paths:
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, text in enumerate(lines, 1):
            if path.endswith(CMAKE):
                for start, rest in CMAKE_PATH.findall(text.split("#")[0]):
                    here = "CURRENT" in start or not start
                    target = os.path.normpath(os.path.join(os.path.dirname(path) if here else "",
                                                           rest))
                    if os.path.isdir(os.path.join(root, target)) or rest.endswith("/"):
                        target += "/"
                    if not target.startswith(".."):
                        yield path, number, start + rest, target
            else:
                match = INCLUDE.match(text)
                if not match:
                    continue
                quoted, name = match.group(1) == '"', match.group(2)
                target = resolve(root, generated, templates, path, name, quoted)
                if quoted or target is not None:
                    shown = '#include "%s"' if quoted else "#include <%s>"
                    yield path, number, shown % name, target


def check(root, build=None):
    """The forbidden edges of the tree at `root`, one message each."""
    faults = []
    unplaced = set()
    between = {}  # (folder, folder) -> the first include from one to the other
    for path, line, what, target in edges(root, build):
        where = "%s:%d: %s" % (path, line, what)
        rule = rule_of(path)
        if rule is None:
            if "/" in path and path not in unplaced:
                unplaced.add(path)
                faults.append("%s: in no folder of the layer rules" % path)
            continue
        own, folder, uses, because = rule
        if target is None:
            faults.append("%s: names no file of the tree" % where)
            continue
        if not target or "/" not in target or target.startswith(tuple(DOCUMENTS)):
            continue  # generated, a top-level file or a document: no layer's
        home = os.path.dirname(target) + "/"
        if os.path.basename(target) == PRIVATE and not path.startswith(home):
            faults.append("%s: %s is for the files of %s only" % (where, PRIVATE, home))
        elif not target.startswith(tuple([own] + uses + EVERYONE)):
            faults.append("%s: %s may use only %s: %s"
                          % (where, folder, listed(own, uses), because))
        elif not path.endswith(CMAKE):
            # Two folders that include each other are one in all but name.
            here, there = os.path.dirname(path) + "/", home
            if here != there:
                between.setdefault((here, there), where)
                back = between.get((there, here))
                if back and between[(here, there)] == where:
                    faults.append("%s: %s and %s include each other (%s)"
                                  % (where, here, there, back))
    return faults


def main(argv):
    if len(argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    faults = check(argv[1], argv[2] if len(argv) == 3 else None)
    for fault in faults:
        print(fault)
    if faults:
        print("%d edge(s) the layer rules forbid (tests/layers/layers.py)" % len(faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
