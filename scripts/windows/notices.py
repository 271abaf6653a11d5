#!/usr/bin/env python3
"""THIRD-PARTY-NOTICES.txt of the Windows package, put together at build time.

Each library in the programs gets the copyright file of the Debian source package it was built
from (debian/copyright, with the version built), the MinGW-w64 and GCC runtime parts linked into
every executable and the local OCR's language data get their installed packages' copyright
files, and the licence texts that those
files only name by their Debian path (/usr/share/common-licenses/...) follow in full, since a
Windows computer has no such folder.

    notices.py <sources.txt> <versions.txt> <sources folder> <output>
"""
import os
import re
import subprocess
import sys

# What the programs contain of each source package, for the reader of the notices.
CONTENTS = {
    "qt6-base": "Qt 6 (QtCore, QtGui, QtWidgets, the Windows platform plugin) with its bundled "
    "FreeType, HarfBuzz, libpng, libjpeg-turbo, PCRE2, zlib and double-conversion",
    "curl": "libcurl",
    "libzip": "libzip",
    "pugixml": "pugixml",
    "openjpeg2": "OpenJPEG",
    "jbig2dec": "jbig2dec",
    "mupdf": "MuPDF (fitz and PDF parts, with its built-in standard PDF fonts)",
    "zlib": "zlib",
    "leptonlib": "Leptonica (without its image codecs)",
    "tesseract": "Tesseract OCR (the libtesseract library)",
}
# Linked into every executable by the MinGW-w64 compiler (static runtime).
RUNTIME_PACKAGES = [
    ("mingw-w64-x86-64-dev", "MinGW-w64 runtime (C runtime start-up code, winpthreads)"),
    ("gcc-mingw-w64-x86-64-posix-runtime", "GCC runtime libraries (libgcc, libstdc++)"),
]
# Data files packed beside the programs, from installed Debian packages.
DATA_PACKAGES = [
    ("tesseract-ocr-pol", "Polish language data of Tesseract (tessdata/pol.traineddata)"),
]
COMMON = "/usr/share/common-licenses"
RULE = "=" * 78


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def unpacked_dir(sources, package, version):
    upstream = version.split(":", 1)[-1].rsplit("-", 1)[0]
    return os.path.join(sources, f"{package}-{upstream}")


def main():
    sources_txt, versions_txt, sources, output = sys.argv[1:5]
    kinds = {}
    for line in read(sources_txt).splitlines():
        fields = line.split()
        if fields and not fields[0].startswith("#"):
            kinds[fields[0]] = fields[1]
    versions = {}
    for line in read(versions_txt).splitlines():
        fields = line.split()
        if fields and not fields[0].startswith("#"):
            versions[fields[0]] = fields[1]

    sections = []
    for package, kind in kinds.items():
        if kind == "tests":
            continue
        if package not in versions:
            sys.exit(f"notices.py: the version of {package} is not recorded")
        path = os.path.join(unpacked_dir(sources, package, versions[package]), "debian", "copyright")
        if not os.path.isfile(path):
            sys.exit(f"notices.py: {path} is missing")
        what = CONTENTS.get(package, package)
        sections.append((f"{what}: Debian source package {package} {versions[package]}", read(path)))
    for package, what in RUNTIME_PACKAGES:
        path = f"/usr/share/doc/{package}/copyright"
        if not os.path.isfile(path):
            sys.exit(f"notices.py: {path} is missing (is {package} installed?)")
        sections.append((f"{what}: Debian package {package}", read(path)))
    for package, what in DATA_PACKAGES:
        path = f"/usr/share/doc/{package}/copyright"
        if not os.path.isfile(path):
            sys.exit(f"notices.py: {path} is missing (is {package} installed?)")
        version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                 capture_output=True, text=True, check=True).stdout.strip()
        sections.append((f"{what}: Debian package {package} {version}", read(path)))

    named = set()
    for _, text in sections:
        for name in re.findall(re.escape(COMMON) + r"/([A-Za-z0-9.+-]+)", text):
            named.add(name.rstrip(".,"))
    licences, seen = [], set()
    for name in sorted(named):
        path = os.path.join(COMMON, name)
        if not os.path.isfile(path):
            sys.exit(f"notices.py: {path} is named but missing")
        # GPL is GPL-3 under another name: one text for both.
        real = os.path.realpath(path)
        if real in seen:
            continue
        seen.add(real)
        licences.append((f"{COMMON}/{name}", read(path)))

    out = [
        "Kelvora for Windows: third-party notices",
        "",
        "The Kelvora programs contain the libraries below, linked statically. Each section is",
        "the copyright file of the Debian package the library was built from; the licence",
        "texts those files name by their Debian path follow at the end. The exact sources are",
        "listed in versions.txt and handed out in the source bundle (see README-ADMIN.txt).",
        "",
        "Contents:",
    ]
    out += [f"  - {title}" for title, _ in sections]
    out += [f"  - licence text {path}" for path, _ in licences]
    for title, text in sections + licences:
        out += ["", RULE, title, RULE, "", text.rstrip("\n")]
    tmp = output + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("\n".join(out) + "\n")
    os.replace(tmp, output)


if __name__ == "__main__":
    main()
