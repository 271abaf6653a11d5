#!/usr/bin/env python3
"""Fails when a file of src/ includes a folder its layer may not use (allowed_includes.txt).

Usage: check_includes.py SRC_DIR RULES_FILE [QT_INCLUDE_DIR...]
       check_includes.py --self-test RULES_FILE [QT_INCLUDE_DIR...]
       check_includes.py --links SRC_DIR RULES_FILE LINKS_FILE
The Qt include folders name the QtWidgets headers for the no-widgets flag. The links file holds
one library a line: its name, its files under src/ (comma-separated), the program's libraries
it links (comma-separated) and the folder under src/ that defines it, separated by tabs; each
link must point to a folder the library's layer may include, one of the library's files must
include one of the linked library's headers, and every file of a library lives in the library's
own folder. The CMakeLists.txt files of src/ are read too, so that a source named only for
another operating system's build is seen: none may name a source outside its own folder, the
program's executable included.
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


def sub_floors(rules):
    """Folders below a top folder that form a layer of their own ("platform/unicode/*")."""
    return sorted({r[0][:-2] for r in rules
                   if r[0].endswith('/*') and '/' in r[0][:-2] and '*' not in r[0][:-2]},
                  key=len, reverse=True)


def layer_of(path, floors=()):
    """The layer a path under src/ belongs to: a sub-floor, a workspace's folder, or its top
    folder."""
    for floor in floors:
        if path.startswith(floor + '/'):
            return floor
    parts = path.split('/')
    return '/'.join(parts[:2]) if parts[0] == 'workspaces' and len(parts) > 2 else parts[0]


def folder_of(include, floors=()):
    """The src/ folder an include names."""
    return layer_of(include, floors)


def may_use(folder, target, me, allowed):
    """Whether a file of layer `me` may reach `folder` (the layer of the path `target`)."""
    # A whole top folder allowed covers its sub-floors ("platform" covers "platform/unicode").
    return folder in allowed or folder == me or target.split('/')[0] in allowed


def check_tree(src, rules, widgets):
    problems = []
    floors = sub_floors(rules)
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
            me = layer_of(rel, floors)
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
                        folder = folder_of(target, floors)
                        ok = may_use(folder, target, me, allowed)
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
            if len(fields) not in (3, 4):
                continue
            name, files, deps = fields[:3]
            home = fields[3] if len(fields) == 4 else ''
            libraries[name] = ([x for x in files.split(',') if x], [x for x in deps.split(',') if x],
                               home)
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
    floors = sub_floors(rules)
    for name, (files, deps, *rest) in sorted(libraries.items()):
        if not files:
            continue
        home = rest[0] if rest else ''
        # A library compiles the sources of its own folder: a file of another layer built into it
        # is a dependency the include and link rules never see.
        if home:
            for f in files:
                if f.startswith('../'):
                    continue  # generated in the build folder
                if not f.startswith(home + '/'):
                    problems.append(f'{name} compiles {f}: a library\'s sources live in its own '
                                    f'folder ({home}/)')
        rel = files[0]
        rule = next((r for r in rules if fnmatch.fnmatch(rel, r[0])), None)
        parts = rel.split('/')
        me = layer_of(rel, floors)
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
            folder = folder_of(dep_files[0], floors)
            if not may_use(folder, dep_files[0], me, allowed):
                problems.append(f'{name} links {dep}: {me} may not use {folder}')
            elif not headers:
                problems.append(f'{name} links {dep} but none of its files includes a header of it')
    return problems


CMAKE_SOURCE = re.compile(r'[^\s()"]+\.(?:cpp|cc|cxx|c|h|hpp)$')
CMAKE_COMMAND = re.compile(r'\b(add_library|add_executable|target_sources)\s*\(([^()]*)\)', re.S)


def check_cmake_sources(src):
    """Every source a CMakeLists.txt of src/ gives a target (a library or the program), in
    whichever branch (another operating system's too), lies in that file's own folder."""
    problems = []
    src = os.path.abspath(src)

    for root, _, files in os.walk(src):
        if 'CMakeLists.txt' not in files:
            continue
        path = os.path.join(root, 'CMakeLists.txt')
        here = os.path.relpath(root, src).replace(os.sep, '/')
        with open(path, encoding='utf-8', errors='replace') as f:
            text = ''.join(line.rstrip('\n').split('#', 1)[0] + '\n' for line in f)
        for m in CMAKE_COMMAND.finditer(text):
            words = m.group(2).split()
            if not words:
                continue
            number = text.count('\n', 0, m.start()) + 1
            for offset, word in enumerate(words[1:]):
                if not CMAKE_SOURCE.search(word):
                    continue
                name = word
                for var in ('${PROJECT_SOURCE_DIR}', '${CMAKE_SOURCE_DIR}'):
                    name = name.replace(var, os.path.dirname(src))
                name = name.replace('${CMAKE_CURRENT_SOURCE_DIR}', root)
                if '${' in name:
                    continue  # generated, or chosen by a variable
                full = os.path.normpath(os.path.join(root, name))
                if not full.startswith(os.path.join(root, '')):
                    rel = os.path.relpath(full, src).replace(os.sep, '/')
                    line = number + text[m.start():m.end()].split(word)[0].count('\n')
                    problems.append(f'{here}/CMakeLists.txt:{line}: {words[0]} compiles {rel}: a '
                                    f'target\'s sources live in its own folder ({here}/)')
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
        # The operating-system layer writes bytes; the page is the templates' (or the printout
        # service's) work.
        'platform/bad.h': ('#include "templates/pages.h"\n', 'may not include templates'),
        'platform/unicode/bad.cpp': ('#include "platform/shell.h"\n',
                                     'may not include platform'),
    }
    failures = []
    for rel, (text, expected) in cases.items():
        with tempfile.TemporaryDirectory() as src:
            for folder in ('core', 'gui', 'app', 'capture', 'templates', 'ai', 'platform',
                           'workspaces/ipz', 'workspaces/physio'):
                os.makedirs(os.path.join(src, folder), exist_ok=True)
            for header in ('gui/theme.h', 'app/main_window.h', 'workspaces/physio/x.h',
                           'templates/pages.h', 'platform/shell.h'):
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
    # A library compiling another layer's source, in the configured build and in a branch of its
    # CMakeLists.txt for another operating system.
    with tempfile.TemporaryDirectory() as top:
        src = os.path.join(top, 'src')
        for folder in ('core', 'platform/win32', 'platform/unicode'):
            os.makedirs(os.path.join(src, folder))
        for header in ('core/record.h', 'core/text.cpp', 'platform/win32/unicode_win32.cpp',
                       'platform/unicode/unicode.h', 'platform/unicode/unicode_icu.cpp'):
            open(os.path.join(src, header), 'w').close()
        with open(os.path.join(src, 'core', 'text.cpp'), 'w') as f:
            f.write('#include "platform/unicode/unicode.h"\n')
        libraries = {
            'kelvora_core': (['core/text.cpp', 'platform/win32/unicode_win32.cpp'], [], 'core'),
            'kelvora_unicode': (['platform/unicode/unicode.h', 'platform/unicode/unicode_icu.cpp'],
                                [], 'platform/unicode'),
            'kelvora_text': (['core/text.cpp'], ['kelvora_unicode'], 'core')}
        found = check_links(src, rules, libraries)
        expected = 'kelvora_core compiles platform/win32/unicode_win32.cpp'
        if not any(p.startswith(expected) for p in found):
            failures.append(f'sources: expected "{expected}", got {found}')
        if any(p.startswith(('kelvora_unicode', 'kelvora_text')) for p in found):
            failures.append(f'sources: a clean library reported: {found}')
        with open(os.path.join(src, 'core', 'CMakeLists.txt'), 'w') as f:
            f.write('add_library(kelvora_core text.cpp)\nif(WIN32)\n  target_sources(kelvora_core '
                    'PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/win32/unicode_win32.cpp)\n'
                    'endif()\n')
        with open(os.path.join(src, 'platform', 'unicode', 'CMakeLists.txt'), 'w') as f:
            f.write('add_library(kelvora_unicode unicode.h\n  ${CMAKE_CURRENT_SOURCE_DIR}/unicode_icu.cpp)\n')
        # The program too: its entry point beside the file that defines it; another layer's
        # source named by it is reported.
        os.makedirs(os.path.join(src, 'app'))
        os.makedirs(os.path.join(src, 'platform', 'linux'))
        open(os.path.join(src, 'main.cpp'), 'w').close()
        open(os.path.join(src, 'platform', 'linux', 'curl_on_demand.cpp'), 'w').close()
        with open(os.path.join(src, 'CMakeLists.txt'), 'w') as f:
            f.write('add_executable(kelvora main.cpp)\n')
        with open(os.path.join(src, 'app', 'CMakeLists.txt'), 'w') as f:
            f.write('add_executable(kelvora_tool ${PROJECT_SOURCE_DIR}/src/main.cpp)\n'
                    'if(NOT WIN32)\n  target_sources(kelvora_tool PRIVATE\n'
                    '    ${PROJECT_SOURCE_DIR}/src/platform/linux/curl_on_demand.cpp)\nendif()\n')
        found = check_cmake_sources(src)
        if sorted(found) != [
                'app/CMakeLists.txt:1: kelvora_tool compiles main.cpp: a '
                "target's sources live in its own folder (app/)",
                'app/CMakeLists.txt:4: kelvora_tool compiles platform/linux/curl_on_demand.cpp: a '
                "target's sources live in its own folder (app/)",
                'core/CMakeLists.txt:3: kelvora_core compiles platform/win32/unicode_win32.cpp: '
                "a target's sources live in its own folder (core/)"]:
            failures.append(f'CMakeLists.txt sources: got {found}')
    if not widgets:
        failures.append('no QtWidgets headers found in the Qt include folders given')
    for f in failures:
        print(f)
    return 1 if failures else 0


def main(argv):
    if len(argv) == 4 and argv[0] == '--links':
        problems = check_links(argv[1], load_rules(argv[2]), load_links(argv[3]))
        problems += check_cmake_sources(argv[1])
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
