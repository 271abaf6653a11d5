#!/usr/bin/env python3
"""Fails when a file of src/ includes a folder its layer may not use (allowed_includes.txt).

Usage: check_includes.py SRC_DIR RULES_FILE [QT_INCLUDE_DIR...]
       check_includes.py --self-test RULES_FILE [QT_INCLUDE_DIR...]
       check_includes.py --links SRC_DIR RULES_FILE LINKS_FILE
The Qt include folders name the QtWidgets headers for the no-widgets flag. The links file holds
one library a line: its name, its files under src/ (comma-separated) and the program's libraries
it links (comma-separated), separated by tabs; each link must point to a folder the library's
layer may include, and one of the library's files must include one of the linked library's
headers.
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
                        # A tab's folder is reachable from a layer that names all workspaces
                        # (the window registering the tabs); from a sibling tab it is not.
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


def load_links(path):
    libraries = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            fields = line.rstrip('\n').split('\t')
            if len(fields) != 3:
                continue
            name, files, deps = fields
            libraries[name] = ([x for x in files.split(',') if x], [x for x in deps.split(',') if x])
    return libraries


def includes_of(src, rel):
    """The quoted includes of a file under src/, as paths under src/."""
    found = set()
    path = os.path.join(src, rel)
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m or m.group(1) != '"':
                    continue
                target = m.group(2)
                beside = os.path.normpath(os.path.join(os.path.dirname(rel), target))
                found.add(target)
                found.add(beside.replace(os.sep, '/'))
    except OSError:
        pass
    return found


def check_links(src, rules, libraries):
    problems = []
    for name, (files, deps) in sorted(libraries.items()):
        if not files:
            continue
        rel = files[0]
        rule = next((r for r in rules if fnmatch.fnmatch(rel, r[0])), None)
        parts = rel.split('/')
        me = '/'.join(parts[:2]) if parts[0] == 'workspaces' and len(parts) > 2 else parts[0]
        allowed = set()
        if rule:
            allowed = {a.replace('{self}', parts[1] if len(parts) > 2 else '') for a in rule[1]}
        included = set()
        for f in files:
            included |= includes_of(src, f)
        for dep in deps:
            dep_files = libraries.get(dep, ([], []))[0]
            if not dep_files:
                continue  # not a library of src/
            # A library's headers: those in the folders of its files (not every header is listed
            # among its sources).
            folders = {os.path.dirname(f) for f in dep_files}
            headers = {i for i in included if os.path.dirname(i) in folders}
            folder = folder_of(dep_files[0], allowed)
            top = dep_files[0].split('/')[0]
            if folder != me and folder not in allowed and top not in allowed:
                problems.append(f'{name} links {dep}: {me} may not use {folder}')
            elif not headers:
                problems.append(f'{name} links {dep} but none of its files includes a header of it')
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
        os.makedirs(os.path.join(src, 'app'))
        os.makedirs(os.path.join(src, 'workspaces', 'physio'))
        open(os.path.join(src, 'core', 'record.h'), 'w').close()
        open(os.path.join(src, 'workspaces', 'physio', 'physio_tab.h'), 'w').close()
        with open(os.path.join(src, 'app', 'registry.cpp'), 'w') as f:
            f.write('#include "workspaces/physio/physio_tab.h"\n')
        with open(os.path.join(src, 'gui', 'ok.cpp'), 'w') as f:
            f.write('#include "core/record.h"\n#include <QWidget>\n#include "ok.h"\n')
        open(os.path.join(src, 'gui', 'ok.h'), 'w').close()
        found = check_tree(src, rules, widgets)
        if found:
            failures.append(f'clean tree reported: {found}')
    # Links: one against the layer order, one that nothing uses, one clean.
    with tempfile.TemporaryDirectory() as src:
        for folder in ('core', 'gui', 'ai'):
            os.makedirs(os.path.join(src, folder))
        for header in ('core/record.h', 'gui/theme.h', 'ai/agent.h'):
            open(os.path.join(src, header), 'w').close()
        with open(os.path.join(src, 'gui', 'theme.cpp'), 'w') as f:
            f.write('#include "core/record.h"\n')
        libraries = {'kelvora_core': (['core/record.h'], ['kelvora_gui']),
                     'kelvora_gui': (['gui/theme.h', 'gui/theme.cpp'],
                                     ['kelvora_core', 'kelvora_ai']),
                     'kelvora_ai': (['ai/agent.h'], [])}
        found = check_links(src, rules, libraries)
        for expected in ('kelvora_core links kelvora_gui: core may not use gui',
                         'kelvora_gui links kelvora_ai but none'):
            if expected not in found and not any(p.startswith(expected) for p in found):
                failures.append(f'links: expected "{expected}", got {found}')
        if any('kelvora_gui links kelvora_core' in p for p in found):
            failures.append(f'links: a used link reported: {found}')
    if not widgets:
        failures.append('no QtWidgets headers found in the Qt include folders given')
    for f in failures:
        print(f)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 4 and argv[0] == '--links':
        problems = check_links(argv[1], load_rules(argv[2]), load_links(argv[3]))
        for p in problems:
            print(p)
        return 1 if problems else 0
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
