#!/usr/bin/env python3
"""Checks that every engine folder includes only the folders it may use.

The engine's libraries link in layers (engine/CMakeLists.txt); a header of a
higher layer included from a lower one would make the lower library depend on
the higher one behind the linker's back. The engine includes nothing of the
Python layer. Prints each violation and exits non-zero when there is one.
"""

import pathlib
import re
import sys

# Folder -> the folders its files may include, itself included.
ALLOWED = {
    "unwind": {"unwind"},
    "error": {"error", "unwind"},
    "types": {"types", "error", "unwind"},
    "hashing": {"hashing", "error", "unwind"},
    "containers": {"containers", "unwind"},
    "core": {"core", "containers", "types", "hashing", "error", "unwind"},
    "io": {"io", "core", "containers", "types", "hashing", "error", "unwind"},
    "transform": {"transform", "core", "containers", "types", "hashing", "error", "unwind"},
    "serializer": {"serializer", "core", "containers", "types", "hashing", "error", "unwind"},
    "translate": {"translate", "io", "core", "containers", "types", "hashing", "error", "unwind"},
}
PROJECT = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM = re.compile(r"^\s*#\s*include\s+<(Python\.h|nanobind/[^>]*)>", re.M)


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent / "engine"
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".hpp", ".cpp", ".h"):
            continue
        folder = path.relative_to(root).parts[0]
        where = path.relative_to(root.parent)
        text = path.read_text(encoding="utf-8")
        if folder not in ALLOWED:
            problems.append(f"{where}: folder '{folder}' is not in the allow-list")
            continue
        for included in PROJECT.findall(text):
            parts = included.split("/")
            if parts[0] != "engine" or len(parts) < 3:
                problems.append(f"{where}: includes '{included}', outside the engine")
            elif parts[1] not in ALLOWED[folder]:
                problems.append(f"{where}: includes '{included}' ({folder} may not use {parts[1]})")
        for included in SYSTEM.findall(text):
            problems.append(f"{where}: includes <{included}>; the engine holds no Python")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
