#!/usr/bin/env python3
"""Fails when a file of src/ includes a folder its layer may not use (allowed_includes.txt).

Usage: check_includes.py SRC_DIR RULES_FILE [QT_INCLUDE_DIR...]
       check_includes.py --self-test RULES_FILE [QT_INCLUDE_DIR...]
The Qt include folders name the QtWidgets headers for the no-widgets flag.
"""
import fnmatch
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
OS_HEADERS = re.compile(
    r'^(windows|winhttp|wincrypt|dpapi|shlobj|shellapi|shlwapi|objbase|io|direct|process|'
    r'unistd|fcntl|dlfcn|pwd|poll|termios|dirent|spawn|libgen)\.h$'
    r'|^(sys|X11|xcb|linux|arpa|netinet)/'
)
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.c')


def load_rules(path):
    rules = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.split('#', 1)[0].strip()
            if not line:
                continue
            flags = set()
            m = re.search(r'\[([^\]]*)\]\s*$', line)
            if m:
                flags = {x.strip() for x in m.group(1).split(',') if x.strip()}
                line = line[:m.start()].strip()
            words = line.split()
            if len(words) < 2:
                sys.exit(f'{path}:{number}: a rule needs a pattern and allowed folders')
            rules.append((words[0], words[1:], flags))
    return rules


def widget_headers(qt_dirs):
    names = set()
    for d in qt_dirs:
        for root in (d, os.path.join(d, 'QtWidgets')):
            if os.path.basename(root.rstrip('/')) == 'QtWidgets' and os.path.isdir(root):
                names.update(os.listdir(root))
    return names


def folder_of(include, allowed_roots):
    """The src/ folder an include names: the longest allowed-looking prefix."""
    parts = include.split('/')
    return '/'.join(parts[:2]) if parts[0] == 'workspaces' and len(parts) > 2 else parts[0]


def check_tree(src, rules, widgets):
    problems = []
    top_folders = {e for e in os.listdir(src) if os.path.isdir(os.path.join(src, e))}
    for root, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, name)
            rel = os.path.relpath(path, src).replace(os.sep, '/')
            rule = next((r for r in rules if fnmatch.fnmatch(rel, r[0])), None)
            if rule is None:
                problems.append(f'{rel}: no rule in the allow-list covers this file')
                continue
            parts = rel.split('/')
            me = '/'.join(parts[:2]) if parts[0] == 'workspaces' and len(parts) > 2 else parts[0]
            allowed = {a.replace('{self}', parts[1] if len(parts) > 2 else '') for a in rule[1]}
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = f'{rel}:{number}: #include {kind}{target}{">" if kind == "<" else chr(34)}'
                    if kind == '"':
                        local = os.path.normpath(os.path.join(root, target))
                        if os.path.exists(local) and '/' not in target:
                            continue  # beside the file: its own folder
                        first = target.split('/')[0]
                        if first not in top_folders and not os.path.exists(os.path.join(src, target)):
                            continue  # generated or outside src/
                        folder = folder_of(target, allowed)
                        ok = folder in allowed or folder == me or target.split('/')[0] in allowed
                        # A bare "workspaces" (the app) allows every workspace; a workspace
                        # names the few it may use.
                        if (folder.startswith('workspaces/') and folder not in allowed
                                and folder != me and 'workspaces' not in allowed):
                            ok = False
                        if not ok:
                            problems.append(f'{where}: {me} may not include {folder}')
                    else:
                        base = target.split('/')[-1]
                        if 'no-widgets' in rule[2] and (
                                target.startswith('QtWidgets/') or ('/' not in target and base in widgets)):
                            problems.append(f'{where}: no QtWidgets below the GUI kit')
                        if 'no-os' in rule[2] and OS_HEADERS.search(target):
                            problems.append(f'{where}: operating-system headers belong to platform/')
    return problems


def self_test(rules, widgets):
    """The check must catch each kind of fault, and pass a clean tree."""
    cases = {
        'core/bad.cpp': ('#include "gui/theme.h"\n', 'may not include gui'),
        'capture/bad.cpp': ('#include "app/main_window.h"\n', 'may not include app'),
        'templates/bad.cpp': ('#include <unistd.h>\n', 'operating-system'),
        'ai/bad.cpp': ('#include <QWidget>\n', 'QtWidgets'),
        'workspaces/ipz/bad_tab.cpp': ('#include "workspaces/physio/x.h"\n', 'workspaces/physio'),
        'stray/bad.cpp': ('\n', 'no rule'),
    }
    failures = []
    for rel, (text, expected) in cases.items():
        with tempfile.TemporaryDirectory() as src:
            for folder in ('core', 'gui', 'app', 'capture', 'templates', 'ai',
                           'workspaces/ipz', 'workspaces/physio'):
                os.makedirs(os.path.join(src, folder), exist_ok=True)
            for header in ('gui/theme.h', 'app/main_window.h', 'workspaces/physio/x.h'):
                open(os.path.join(src, header), 'w').close()
            os.makedirs(os.path.dirname(os.path.join(src, rel)), exist_ok=True)
            with open(os.path.join(src, rel), 'w') as f:
                f.write(text)
            found = check_tree(src, rules, widgets)
            if not any(expected in p for p in found):
                failures.append(f'{rel}: expected a finding with "{expected}", got {found}')
    with tempfile.TemporaryDirectory() as src:
        os.makedirs(os.path.join(src, 'gui'))
        os.makedirs(os.path.join(src, 'core'))
        open(os.path.join(src, 'core', 'record.h'), 'w').close()
        with open(os.path.join(src, 'gui', 'ok.cpp'), 'w') as f:
            f.write('#include "core/record.h"\n#include <QWidget>\n#include "ok.h"\n')
        open(os.path.join(src, 'gui', 'ok.h'), 'w').close()
        os.makedirs(os.path.join(src, 'workspaces', 'physio'))
        open(os.path.join(src, 'workspaces', 'physio', 'x_tab.h'), 'w').close()
        os.makedirs(os.path.join(src, 'app'))
        with open(os.path.join(src, 'app', 'registry.cpp'), 'w') as f:
            f.write('#include "workspaces/physio/x_tab.h"\n')
        found = check_tree(src, rules, widgets)
        if found:
            failures.append(f'clean tree reported: {found}')
    if not widgets:
        failures.append('no QtWidgets headers found in the Qt include folders given')
    for f in failures:
        print(f)
    return 1 if failures else 0


def main(argv):
    if len(argv) >= 2 and argv[0] == '--self-test':
        return self_test(load_rules(argv[1]), widget_headers(argv[2:]))
    if len(argv) < 2:
        print(__doc__)
        return 2
    problems = check_tree(argv[0], load_rules(argv[1]), widget_headers(argv[2:]))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
