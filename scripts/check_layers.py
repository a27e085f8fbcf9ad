#!/usr/bin/env python3
"""Checks that every folder under src/ includes only its own folder and the folders below it.

Layers, bottom to top:

    base < storage < graphics < script < data < forms < interaction < devices < runtime

A lower folder reaches an upper one only through a function pointer held in the application
context and installed by the upper folder. Any file may include "base/app_context.h", the
composition of every subsystem's state block; that header alone may include the block headers of
every folder. X11 headers are included only by the window-system files src/runtime/x11_*, so that
everything else builds and runs without a display.

Usage: check_layers.py [repository root]. Prints each offending include and exits with 1.
"""
import os
import re
import sys

LAYERS = ["base", "storage", "graphics", "script", "data", "forms", "interaction", "devices", "runtime"]
RANK = {name: i for i, name in enumerate(LAYERS)}

# The composition header may name every block.
CONTEXT_HEADER = "src/base/app_context.h"

# Includes that run against the layers today and are being removed. Each entry is
# (file, included header). An entry that no longer matches an include is reported, so the list
# shrinks with the code.
PENDING = set()

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def check(root):
    problems = []
    used = set()
    src = os.path.join(root, "src")
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            layer = rel.split("/")[1]
            if layer not in RANK:
                problems.append(f"{rel}: folder '{layer}' has no layer")
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, header = m.groups()
                    if kind == "<":
                        if header.startswith("X11/") and not name.startswith("x11_"):
                            problems.append(f"{rel}:{number}: includes <{header}> outside the window-system files")
                        continue
                    target = header.split("/")[0]
                    if target not in RANK or RANK[target] <= RANK[layer]:
                        continue
                    if header == "base/app_context.h":
                        continue
                    if rel == CONTEXT_HEADER and header.endswith("_block.h"):
                        continue
                    if (rel, header) in PENDING:
                        used.add((rel, header))
                        continue
                    allowed = ", ".join(LAYERS[: RANK[layer] + 1])
                    problems.append(f"{rel}:{number}: includes {header}; {layer} may include only {allowed}")
    for rel, header in sorted(PENDING - used):
        problems.append(f"{rel}: no longer includes {header}; remove it from PENDING in scripts/check_layers.py")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) against the layers")
        return 1
    print("layers: every include goes to its own folder or one below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
