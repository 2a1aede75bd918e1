#!/usr/bin/env python3
"""Fails when a package includes a header of a package it does not link.

Reads "package folder,folder: dep dep ..." lines (each package's folders and
link closure, written by the build) and scans every source under each
package's folders for #include <path> where path lies in another package's
folder outside the closure. A file belongs to the package whose folder is the
longest prefix of its path, and so does an include, so the application's
tiers (folders inside application/) are checked against each other as the
packages are. A file in a tests/ folder may include whatever any package of
its top-level folder may, since the test programs link all of it.
"""
import argparse
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*<([A-Za-z0-9_][A-Za-z0-9_./-]*)>', re.MULTILINE)
SUFFIXES = {'.h', '.hpp', '.cpp', '.cc', '.inc'}


def read_packages(path):
    """{package: (folders, closure)} from the build's file."""
    packages = {}
    for line in pathlib.Path(path).read_text().splitlines():
        if ':' not in line:
            continue
        head, deps = line.split(':', 1)
        parts = head.split()
        if not parts:
            continue
        name = parts[0]
        folders = parts[1].split(',') if len(parts) > 1 and parts[1] else [name]
        packages[name] = ([f.strip('/') for f in folders], set(deps.split()))
    return packages


class Owners:
    """Maps a repository path to the package whose folder holds it."""

    def __init__(self, packages):
        self.folders = sorted(((folder, name) for name, (folders, _) in packages.items() for folder in folders),
                              key=lambda item: -len(item[0]))

    def of(self, path):
        for folder, name in self.folders:
            if path == folder or path.startswith(folder + '/'):
                return name
        return None


def is_test(path):
    return '/tests/' in '/' + path


def allowed_for(package, path, packages):
    folders, closure = packages[package]
    allowed = set(closure) | {package}
    if is_test(path):
        top = path.split('/', 1)[0]
        for name, (other_folders, other_closure) in packages.items():
            if any(f.split('/', 1)[0] == top for f in other_folders):
                allowed |= other_closure | {name}
    return allowed


def scan(root, packages):
    """Yields (file, line, owner, included package) for every include of another package."""
    owners = Owners(packages)
    seen = set()
    for name, (folders, _) in sorted(packages.items()):
        for folder in folders:
            base = root / folder
            if not base.is_dir():
                continue
            for path in sorted(base.rglob('*')):
                if path.suffix not in SUFFIXES or not path.is_file() or path in seen:
                    continue
                seen.add(path)
                rel = path.relative_to(root).as_posix()
                owner = owners.of(rel)
                if owner is None:
                    continue
                text = path.read_text(encoding='utf-8', errors='replace')
                for match in INCLUDE.finditer(text):
                    named = owners.of(match.group(1))
                    if named is None or named == owner:
                        continue
                    line = text.count('\n', 0, match.start()) + 1
                    yield rel, line, owner, named, match.group(1)


def violations(root, packages):
    for rel, line, owner, named, header in scan(root, packages):
        if named not in allowed_for(owner, rel, packages):
            yield f'{rel}:{line}: {owner} includes <{header}> of {named}, which it does not link'


def arrows(root, packages, prefix):
    """Counts of includes between the packages whose folders lie under prefix, tests left out."""
    counts = collections.Counter()
    inside = {name for name, (folders, _) in packages.items()
              if all(f == prefix or f.startswith(prefix + '/') for f in folders)}
    for rel, _, owner, named, _ in scan(root, packages):
        if not is_test(rel) and owner in inside and named in inside:
            counts[(owner, named)] += 1
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--packages', required=True)
    parser.add_argument('--root', required=True)
    parser.add_argument('--arrows', help='print the includes between the packages inside this folder')
    parser.add_argument('--stamp', help='touched when the layering holds')
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    packages = read_packages(args.packages)
    found = list(violations(root, packages))
    for line in found:
        print(line)
    if found:
        print(f'{len(found)} include(s) cross the package layering', file=sys.stderr)
        return 1
    if args.arrows:
        for (owner, named), count in sorted(arrows(root, packages, args.arrows).items()):
            print(f'{owner} -> {named}: {count}')
    print('package layering holds')
    if args.stamp:
        pathlib.Path(args.stamp).touch()
    return 0


if __name__ == '__main__':
    sys.exit(main())
