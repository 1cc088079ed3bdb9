"""Makes the site of a pack: the page's player (the modules and the host's files of the web
build) and the pack's files under pack/, listed with their sizes in pack.json.

    site.py OUTDIR PLAYERDIR PACKDIR

A site is published, so it must carry nothing but the pack: a link, or anything but regular
files and folders, is refused with one line naming it, exit code 1 and no OUTDIR left behind.
"""

import json
import os
import shutil
import stat
import sys


def fail(message):
    print(f"site: {message}", file=sys.stderr)
    sys.exit(1)


def pack_entries(pack):
    """The pack's folders and files (relative, '/'-separated, sorted), or a refusal."""
    folders, files = [], []
    for top, dirs, names in os.walk(pack, followlinks=False):
        dirs.sort()
        for name in sorted(dirs + names):
            path = os.path.join(top, name)
            rel = os.path.relpath(path, pack).replace(os.sep, "/")
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                fail(f"{path}: a link (a site carries only the pack's own files)")
            if stat.S_ISDIR(st.st_mode):
                folders.append(rel)
            elif stat.S_ISREG(st.st_mode):
                read_only = (st.st_mode & (stat.S_IWUSR | stat.S_IWGRP | stat.S_IWOTH)) == 0
                files.append([rel, st.st_size, read_only])
            else:
                fail(f"{path}: not a regular file or folder")
    return folders, files


def main():
    if len(sys.argv) != 4:
        print("usage: site.py OUTDIR PLAYERDIR PACKDIR", file=sys.stderr)
        sys.exit(2)
    out, player, pack = sys.argv[1:]
    if not os.path.isdir(pack):
        fail(f"{pack}: not a folder")
    folders, files = pack_entries(pack)
    # Made beside OUTDIR and renamed into place, so a failure leaves no half site.
    scratch = out.rstrip("/") + ".new"
    shutil.rmtree(scratch, ignore_errors=True)
    try:
        shutil.copytree(player, scratch)
        os.makedirs(os.path.join(scratch, "pack"))
        for rel in folders:
            os.makedirs(os.path.join(scratch, "pack", rel), exist_ok=True)
        for rel, _, _ in files:
            shutil.copyfile(os.path.join(pack, rel), os.path.join(scratch, "pack", rel))
        with open(os.path.join(scratch, "pack.json"), "w") as f:
            json.dump({"folders": folders, "files": files}, f, indent=0)
        shutil.rmtree(out, ignore_errors=True)
        os.rename(scratch, out)
    except BaseException:
        shutil.rmtree(scratch, ignore_errors=True)
        raise


if __name__ == "__main__":
    main()
