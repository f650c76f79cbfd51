#!/usr/bin/env python3
"""Keeps docs/ARCHITECTURE.md true to the code.

1. Every path the document names in backquotes exists.
2. Every code name in backquotes in a paragraph, list item or table row that names paths is found
   in one of those files (for a directory, in a file below it): `Class::Method` as written, or
   each of its parts as a word.
3. platform/ depends on nothing of the exporter: its sources include only platform/ headers, and
   its CMake targets link only platform targets and outside libraries.
4. The layer table's "depends on" column is what each module's includes and CMake LIBS say, and
   the two agree: a module links what it includes and includes what it links.

Run from the source root: python3 tests/docs/architecture_test.py docs/ARCHITECTURE.md
"""

import re
import sys
from pathlib import Path

PATH_ROOTS = ("src/", "tests/", "bench/", "docs/", "fuzz/", "cmake/", "tools/", "scripts/", "contrib/",
              "packaging/")
BACKQUOTED = re.compile(r"`([^`]+)`")
# A code name worth checking: qualified, or with a capital letter (functions and types are
# CamelCase here; snake_case words in backquotes are metric, flag or target names).
CODE_NAME = re.compile(r"^~?[A-Za-z_]\w*(::~?[A-Za-z_]\w*)*(\(\))?$")
PROJECT_TARGET = re.compile(r"^(platform|pkg|internal|collectors|server|config|program|exporter|metrics)_")


def is_path(token):
    return token.startswith(PATH_ROOTS) or token in ("CMakeLists.txt", "README.md")


def is_code_name(token):
    return bool(CODE_NAME.match(token)) and ("::" in token or any(c.isupper() for c in token))


def sources_of(path):
    if path.is_dir():
        return [p for p in sorted(path.rglob("*")) if p.suffix in (".h", ".cpp")]
    return [path]


def defines(files, name):
    name = name.removesuffix("()")
    parts = [p.lstrip("~") for p in name.split("::")]
    for f in files:
        text = f.read_text(encoding="utf-8", errors="replace")
        if name in text:
            return True
        if all(re.search(r"\b" + re.escape(p) + r"\b", text) for p in parts):
            return True
    return False


def blocks(doc):
    """Paragraphs, list items and table rows, each with the number of its first line."""
    block, start = [], 0
    for number, line in enumerate(doc.read_text(encoding="utf-8").splitlines(), 1):
        stripped = line.strip()
        if not stripped or re.match(r"^(- |\d+\. |\||#)", stripped):
            if block:
                yield start, " ".join(block)
            block, start = ([stripped], number) if stripped else ([], 0)
        else:
            if not block:
                start = number
            block.append(stripped)
    if block:
        yield start, " ".join(block)


def check_references(doc):
    problems = []
    for number, text in blocks(doc):
        tokens = BACKQUOTED.findall(text)
        named = []
        for token in filter(is_path, tokens):
            path = Path(token.rstrip("/"))
            if path.exists():
                named.append(path)
            else:
                problems.append(f"{doc}:{number}: no such path: {token}")
        if not named:
            continue
        files = [f for path in named for f in sources_of(path)]
        for token in filter(is_code_name, tokens):
            if not defines(files, token):
                where = ", ".join(str(p) for p in named)
                problems.append(f"{doc}:{number}: `{token}` is in none of {where}")
    return problems


def check_platform_is_alone():
    problems = []
    include = re.compile(r'#include "([^"]+)"')
    for source in sources_of(Path("src/platform")):
        for header in include.findall(source.read_text(encoding="utf-8", errors="replace")):
            if not header.startswith("platform/"):
                problems.append(f"{source}: includes {header}, which is not under platform/")
    link = re.compile(r"\b(\w+)\b")
    for lists in sorted(Path("src/platform").rglob("CMakeLists.txt")):
        text = lists.read_text(encoding="utf-8")
        for libs in re.findall(r"LIBS([^)]*)\)", text):
            for name in link.findall(libs):
                if PROJECT_TARGET.match(name) and not name.startswith("platform_"):
                    problems.append(f"{lists}: links {name}, which is not a platform target")
    return problems


# Outside libraries as the table names them, by the start of their headers and by their CMake
# targets. fmt and the thread library are used everywhere and not named.
OUTSIDE_HEADERS = {"boost/": "Boost.Beast", "openssl/": "OpenSSL", "crypt.h": "libcrypt",
                   "re2/": "RE2", "nlohmann/": "nlohmann-json", "yaml-cpp/": "yaml-cpp",
                   "zlib.h": "zlib", "expat.h": "expat"}
OUTSIDE_TARGETS = {"Boost::headers": "Boost.Beast", "OpenSSL::SSL": "OpenSSL",
                   "OpenSSL::Crypto": "OpenSSL", "PkgConfig::LIBCRYPT": "libcrypt",
                   "PkgConfig::RE2": "RE2", "nlohmann_json::nlohmann_json": "nlohmann-json",
                   "yaml-cpp": "yaml-cpp", "ZLIB::ZLIB": "zlib", "EXPAT::EXPAT": "expat"}
LAYERS = ("platform", "pkg")


def layer_table(doc):
    """The rows of the layer table: directory (relative to src/, or main.cpp) and its column."""
    rows = []
    for line in doc.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) == 5 and cells[0].startswith("`src/"):
            rows.append((cells[0].strip("`").removeprefix("src/").rstrip("/"), cells[4]))
    return rows


def owner(path, modules):
    """The module a path under src/ belongs to: the longest module directory above it."""
    best = None
    for module in modules:
        if path == module or path.startswith(module + "/"):
            if best is None or len(module) > len(best):
                best = module
    return best


def module_sources(module, modules):
    path = Path("src") / module
    return [f for f in sources_of(path) if owner(str(f.relative_to("src")), modules) == module]


def module_libs(module):
    if module == "main.cpp":
        text = Path("CMakeLists.txt").read_text(encoding="utf-8")
        return re.findall(r"target_link_libraries\(morvane_main \w+([^)]*)\)", text)[0].split()
    lists = Path("src") / module / "CMakeLists.txt"
    text = lists.read_text(encoding="utf-8") if lists.exists() else ""
    names = [name for libs in re.findall(r"LIBS([^)]*)\)", text) for name in libs.split()]
    return [lib for name in names
            for lib in (component_libraries() if name == COMPONENT_LIBRARIES else [name])]


# The aggregate links every component through one CMake variable, which
# src/internal/metrics/collectors/CMakeLists.txt fills from the component directories.
COMPONENT_LIBRARIES = "${MORVANE_COMPONENT_LIBRARIES}"


def component_libraries():
    collectors = Path("src/internal/metrics/collectors")
    return [f"collectors_{d.name}" for d in sorted(collectors.iterdir())
            if d.name != "core" and (d / "CMakeLists.txt").exists()]


def target_modules(modules):
    """Each project library target and the module whose CMakeLists.txt defines it."""
    owners = {}
    for module in modules:
        lists = Path("src") / module / "CMakeLists.txt"
        if module != "main.cpp" and lists.exists():
            for name in re.findall(r"morvane_library\((\w+)", lists.read_text(encoding="utf-8")):
                owners[name] = module
    return owners


def used(module, modules, targets):
    """What a module's includes and its LIBS name: modules and outside libraries of each."""
    included, outside_included = set(), set()
    for source in module_sources(module, modules):
        text = source.read_text(encoding="utf-8", errors="replace")
        for header in re.findall(r'#include "([^"]+)"', text):
            found = owner(header, modules)
            if found and found != module:
                included.add(found)
        for header in re.findall(r"#include <([^>]+)>", text):
            outside_included |= {name for start, name in OUTSIDE_HEADERS.items()
                                 if header.startswith(start)}
    linked, outside_linked = set(), set()
    for name in module_libs(module):
        if name in targets and targets[name] != module:
            linked.add(targets[name])
        elif name in OUTSIDE_TARGETS:
            outside_linked.add(OUTSIDE_TARGETS[name])
    return included, linked, outside_included, outside_linked


def resolve(item, previous, modules):
    """A module of the column: a path's unique ending, or a word that continues the path before."""
    if previous and "/" not in item:
        continued = previous.rsplit("/", 1)[0] + "/" + item
        if continued in modules:
            return continued
    matches = [m for m in modules if m == item or m.endswith("/" + item)]
    return matches[0] if len(matches) == 1 else None


def check_dependency_column(doc):
    problems = []
    rows = layer_table(doc)
    modules = [module for module, _ in rows]
    targets = target_modules(modules)
    for module, column in rows:
        where = f"{doc}: `src/{module}`"
        included, linked, outside_included, outside_linked = used(module, modules, targets)
        if module in targets.values() or module == "main.cpp":
            for extra in sorted(linked - included):
                problems.append(f"{where} links {extra} but includes none of its headers")
            # A module of headers only (platform/lifetime) has nothing to link.
            for extra in sorted(included - linked - (set(modules) - set(targets.values()))):
                problems.append(f"{where} includes {extra} but does not link it")
            for extra in sorted(outside_linked - outside_included):
                problems.append(f"{where} links {extra} but includes none of its headers")
            for extra in sorted(outside_included - outside_linked):
                problems.append(f"{where} includes {extra} but does not link it")
        ours, _, theirs = re.sub(r"\([^)]*\)", "", column).partition(";")
        named, layers, previous = set(), set(), None
        for item in filter(None, (i.strip() for i in ours.split(","))):
            if item == "nothing":
                continue
            if item in LAYERS:
                layers.add(item)
                continue
            found = resolve(item, previous, modules)
            if found is None:
                problems.append(f"{where}: the column names {item}, which is no one module")
                continue
            named.add(found)
            previous = found
        uses = included | linked
        for layer in layers:
            in_layer = {m for m in uses if m.startswith(layer + "/")}
            if len(in_layer) < 2:
                problems.append(f"{where}: the column says {layer} (several of its modules) "
                                f"but the module uses {sorted(in_layer) or 'none'}")
            uses -= in_layer
        for missing in sorted(uses - named):
            problems.append(f"{where} uses {missing}, which the column does not name")
        for extra in sorted(named - uses):
            problems.append(f"{where}: the column names {extra}, which the module does not use")
        outside_named = {i.strip() for i in theirs.split(",") if i.strip()}
        outside_used = outside_included | outside_linked
        for missing in sorted(outside_used - outside_named):
            problems.append(f"{where} uses {missing}, which the column does not name")
        for extra in sorted(outside_named - outside_used):
            problems.append(f"{where}: the column names {extra}, which the module does not use")
    return problems


def main():
    doc = Path(sys.argv[1] if len(sys.argv) > 1 else "docs/ARCHITECTURE.md")
    problems = check_references(doc) + check_platform_is_alone() + check_dependency_column(doc)
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{doc} matches the code; platform/ depends on nothing of the exporter; every "
              "module's dependencies are as the table says")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
