#!/usr/bin/env python3
"""Fails when a package includes a header of a package it does not link.

Reads "package: dep dep ..." lines (each package's link closure, written by
the build) and scans every source under each package's folder for
#include <name/...> where name is another package outside the closure.
"""
import argparse
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*<([A-Za-z0-9_]+)/', re.MULTILINE)
SUFFIXES = {'.h', '.hpp', '.cpp', '.cc', '.inc'}


def read_closures(path):
    closures = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if ':' not in line:
            continue
        name, deps = line.split(':', 1)
        closures[name.strip()] = set(deps.split())
    return closures


def violations(root, closures):
    packages = set(closures)
    for package, allowed in sorted(closures.items()):
        folder = root / package
        for path in sorted(folder.rglob('*')):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding='utf-8', errors='replace')
            for match in INCLUDE.finditer(text):
                named = match.group(1)
                if named in packages and named != package and named not in allowed:
                    line = text.count('\n', 0, match.start()) + 1
                    yield f'{path.relative_to(root)}:{line}: {package} includes <{named}/...> but does not link {named}'


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--packages', required=True)
    parser.add_argument('--root', required=True)
    args = parser.parse_args()
    found = list(violations(pathlib.Path(args.root), read_closures(args.packages)))
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} include(s) cross the package layering', file=sys.stderr)
        return 1
    print('package layering holds')
    return 0


if __name__ == '__main__':
    sys.exit(main())
