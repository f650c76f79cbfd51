#!/usr/bin/env python3
"""Keeps docs/ARCHITECTURE.md true to the code.

1. Every path the document names in backquotes exists.
2. Every code name in backquotes in a paragraph, list item or table row that names paths is found
   in one of those files (for a directory, in a file below it): `Class::Method` as written, or
   each of its parts as a word.
3. platform/ depends on nothing of the exporter: its sources include only platform/ headers, and
   its CMake targets link only platform targets and outside libraries.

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


def main():
    doc = Path(sys.argv[1] if len(sys.argv) > 1 else "docs/ARCHITECTURE.md")
    problems = check_references(doc) + check_platform_is_alone()
    for problem in problems:
        print(problem)
    if not problems:
        print(f"{doc} matches the code; platform/ depends on nothing of the exporter")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
