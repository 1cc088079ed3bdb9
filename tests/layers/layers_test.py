#!/usr/bin/python3
"""layers.py on small trees: a tree that keeps the rules passes, and each planted edge the
rules forbid fails the check with a message that names the file, the line, the edge and why.

usage: layers_test.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "layers.py")

# A tree of every kind of folder, each using what it may.
TREE = {
    "machine/dac.h": "#pragma once\n",
    "machine/dac.cpp": '#include "machine/dac.h"\n#include "dac.h"\n#include <cstdint>\n',
    "posix/posix.h": '#pragma once\n#include "project.h"\n',
    "cmake/project.h.in": "#pragma once\n",
    "platform/internal.h": '#include "machine/dac.h"\n',
    "platform/platform.h": '#include "machine/dac.h"\n#include "posix/posix.h"\n',
    "platform/screen.cpp": '#include "platform/internal.h"\n',
    "menu/menu.cpp": '#include "platform/platform.h"\n#include "menu/shell/shell.h"\n',
    "menu/shell/shell.h": '#include "platform/platform.h"\n',
    "pc/adapter/vga.h": '#include "machine/dac.h"\n',
    "pc/window/window.cpp": '#include "pc/adapter/vga.h"\n#include "posix/posix.h"\n',
    "pc/record/recorder.cpp": '#include "pc/adapter/vga.h"\n',
    "pack/vrn.h": '#include "machine/dac.h"\n',
    "tests/support/files.h": '#include "pack/vrn.h"\n',
    "tests/support/png.h": "#pragma once\n",
    "tests/support/png.cpp": '#include "tests/support/png.h"\n#include <png.h>\n',  # libpng's
    "tests/fake/fake.h": '#include "platform/platform.h"\n#include "tests/support/files.h"\n',
    "tests/menu/menu_test.cpp": '#include "menu/menu.cpp"\n#include "tests/fake/fake.h"\n'
                                '#include "tests/menu/helpers.h"\n',
    "tests/menu/helpers.h": "#pragma once\n",
    "tests/menu/CMakeLists.txt": "add_test(NAME x COMMAND ${CMAKE_SOURCE_DIR}/tests/menu/a.py\n"
                                 "  ${CMAKE_SOURCE_DIR}/docs/keys.md ../support/files.h)\n",
    "bench/menu/bench.cpp": '#include "tests/support/files.h"\n#include "pc/adapter/vga.h"\n',
    "fuzz/fuzz_menu.cpp": '#include "tests/fake/fake.h"\n#include "fuzz/common.h"\n',
    "fuzz/common.h": "#pragma once\n",
    "docs/keys.md": "",
    "build/CMakeCache.txt": "",
    "build/stray.cpp": '#include "pc/adapter/vga.h"\n',  # a build tree is not the tree's
}

# (file, the line planted at its end, what the message says after "file:line: ")
PLANTED = [
    ("menu/menu.cpp", '#include "pc/adapter/vga.h"',
     '#include "pc/adapter/vga.h": menu/ may use only menu/, platform/'),
    ("menu/menu.cpp", "#include <pc/adapter/vga.h>",
     "#include <pc/adapter/vga.h>: menu/ may use only menu/, platform/"),
    ("pc/window/window.cpp", '#include "platform/platform.h"',
     '#include "platform/platform.h": pc/ may use only pc/, machine/, posix/'),
    ("machine/dac.cpp", '#include "posix/posix.h"',
     '#include "posix/posix.h": machine/ may use only machine/:'),
    ("pc/adapter/vga.h", '#include "posix/posix.h"',
     '#include "posix/posix.h": pc/adapter/ may use only pc/adapter/, machine/'),
    ("tests/support/files.h", '#include "platform/platform.h"',
     '#include "platform/platform.h": tests/support/ may use only tests/support/, machine/, pack/'),
    ("tests/fake/fake.h", '#include "tests/menu/helpers.h"',
     '#include "tests/menu/helpers.h": tests/fake/ may use only'),
    ("bench/menu/bench.cpp", '#include "tests/menu/helpers.h"',
     '#include "tests/menu/helpers.h": bench/*/ may use only bench/menu/, tests/support/'),
    ("tests/menu/CMakeLists.txt", "add_executable(y ../../bench/menu/bench.cpp)",
     "../../bench/menu/bench.cpp: tests/*/ may use only tests/menu/, tests/support/"),
    ("tests/menu/CMakeLists.txt", "set(x ${CMAKE_SOURCE_DIR}/fuzz/common.h)",
     "${CMAKE_SOURCE_DIR}/fuzz/common.h: tests/*/ may use only tests/menu/"),
    ("tests/menu/CMakeLists.txt", "set(x ${CMAKE_CURRENT_SOURCE_DIR}/../fake/fake.h ../../fuzz/)",
     "../../fuzz/: tests/*/ may use only tests/menu/"),
    ("fuzz/fuzz_menu.cpp", '#include "platform/internal.h"',
     '#include "platform/internal.h": internal.h is for the files of platform/ only'),
    ("menu/menu.cpp", '#include "platform/missing.h"',
     '#include "platform/missing.h": names no file of the tree'),
]


def write(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)


def run(files):
    with tempfile.TemporaryDirectory() as root:
        write(root, files)
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return r.returncode, r.stdout.splitlines()


class Layers(unittest.TestCase):
    def test_a_tree_that_keeps_the_rules_passes(self):
        self.assertEqual(run(TREE), (0, []))

    def test_each_planted_edge_fails_and_is_named(self):
        for path, line, says in PLANTED:
            with self.subTest(path=path, line=line):
                tree = dict(TREE)
                tree[path] += line + "\n"
                number = tree[path].count("\n")
                code, out = run(tree)
                self.assertEqual(code, 1)
                self.assertEqual(len(out), 2, out)  # the edge, then the count
                self.assertTrue(out[0].startswith("%s:%d: %s" % (path, number, says)), out[0])

    def test_two_folders_that_include_each_other_fail(self):
        tree = dict(TREE)
        tree["pc/record/recorder.cpp"] += '#include "pc/window/window.cpp"\n'
        self.assertEqual(run(tree), (0, []))
        tree["pc/window/window.cpp"] += '#include "pc/record/recorder.cpp"\n'
        code, out = run(tree)
        self.assertEqual(code, 1)
        self.assertEqual(out[0], 'pc/window/window.cpp:3: #include "pc/record/recorder.cpp": '
                                 'pc/window/ and pc/record/ include each other '
                                 '(pc/record/recorder.cpp:2: #include "pc/window/window.cpp")')

    def test_a_source_outside_every_folder_of_the_rules_fails(self):
        tree = dict(TREE, **{"web/site.cpp": '#include "platform/platform.h"\n'})
        code, out = run(tree)
        self.assertEqual(code, 1)
        self.assertEqual(out[0], "web/site.cpp: in no folder of the layer rules")


if __name__ == "__main__":
    unittest.main()
