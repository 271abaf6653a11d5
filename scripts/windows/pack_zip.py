#!/usr/bin/env python3
"""Packs a folder into a zip that depends only on the files' names and contents: entries in
sorted order, one fixed time stamp and fixed attributes, so that an unchanged build gives the
same bytes.

    pack_zip.py <folder> <zip>     (the zip holds the folder itself, by its name)
"""
import os
import sys
import zipfile

STAMP = (2000, 1, 1, 0, 0, 0)


def entry(name, is_dir):
    info = zipfile.ZipInfo(name + ("/" if is_dir else ""), STAMP)
    info.create_system = 0  # MS-DOS attributes, as Windows' own zips
    info.external_attr = 0x10 if is_dir else 0x20  # directory / archive bit
    info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
    return info


def main():
    folder, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    names = []
    for root, dirs, files in os.walk(folder):
        rel = os.path.relpath(root, os.path.dirname(folder)).replace(os.sep, "/")
        names.append((rel, True))
        names += [(f"{rel}/{f}", False) for f in files]
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as z:
        for name, is_dir in sorted(names):
            if is_dir:
                z.writestr(entry(name, True), b"")
            else:
                path = os.path.join(os.path.dirname(folder), name)
                with open(path, "rb") as f:
                    z.writestr(entry(name, False), f.read(), compresslevel=9)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
