#!/usr/bin/env python3
"""skips.py RESULTS_DIR: lists every test that skipped, from the GoogleTest XML reports and the
*.skip notes (one "test: why" a line) that the script tests leave in RESULTS_DIR.

CTest counts a test binary whose cases skipped as passed; this list is where they show. A case
skips for want of a program by saying "(Debian package NAME)"; under CI=true, such a skip of a
package that `make deps` installs (scripts/install-deps.sh) fails the run (exit 1): that test
must run there. Other skips (what the machine cannot do) are listed only.
"""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))


def deps_packages():
    """The packages of the packages=( ... ) list of install-deps.sh."""
    text = open(os.path.join(HERE, "install-deps.sh"), encoding="utf-8").read()
    body = re.search(r"^packages=\((.*?)^\)", text, re.S | re.M).group(1)
    return {word for line in body.splitlines() for word in line.split("#")[0].split()}


def gtest_skips(results):
    """(test, why) of every skipped case in the GoogleTest reports."""
    found = []
    for report in sorted(glob.glob(os.path.join(results, "*.xml"))):
        binary = os.path.splitext(os.path.basename(report))[0]
        for case in ElementTree.parse(report).iter("testcase"):
            skipped = case.find("skipped")
            if case.get("result") != "skipped" or skipped is None:
                continue
            # the message is "file:line\nwhat the test said"
            why = (skipped.get("message") or "").split("\n", 1)[-1].strip()
            found.append((f"{binary} {case.get('classname')}.{case.get('name')}", why))
    return found


def note_skips(results):
    found = []
    for note in sorted(glob.glob(os.path.join(results, "*.skip"))):
        for line in open(note, encoding="utf-8").read().splitlines():
            test, _, why = line.partition(": ")
            found.append((test, why))
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: skips.py RESULTS_DIR")
    results = sys.argv[1]
    skips = gtest_skips(results) + note_skips(results)
    if not skips:
        print("skipped tests: none")
        return 0
    installed = deps_packages()
    must_run = []
    print(f"skipped tests: {len(skips)}")
    for test, why in skips:
        package = re.search(r"\(Debian package ([\w.+-]+)\)", why)
        needed = package is not None and package.group(1) in installed
        print(f"  SKIP {test}: {why}" + ("  [make deps installs it]" if needed else ""))
        if needed:
            must_run.append(test)
    if must_run and os.environ.get("CI") == "true":
        print(f"FAIL: under CI, {len(must_run)} test(s) skipped for want of a package that "
              "`make deps` installs")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
