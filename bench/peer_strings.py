#!/usr/bin/env python3
"""Runs the same 100,000-iteration loop over mid$, len and find (bench/peers/strings.*) in LBasic
(lumo-script of a Release build), Lua 5.4 and yabasic; prints each one's best wall time of five
runs, its checksum and its time relative to LBasic. Programs that are not installed are skipped.

Usage: peer_strings.py [build folder, default build/release]
"""
import os
import shutil
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/release")
peers = os.path.join(root, "bench/peers")
runs = [
    ("LBasic", [os.path.join(build, "tools/lbasic/lumo-script"), "run", os.path.join(peers, "strings.lbas")]),
    ("Lua 5.4", [shutil.which("lua5.4") or shutil.which("lua") or "lua5.4", os.path.join(peers, "strings.lua")]),
    ("yabasic", [shutil.which("yabasic") or "yabasic", os.path.join(peers, "strings.yab")]),
]
base = None
for name, command in runs:
    if not os.path.exists(command[0]):
        print(f"{name:8} not installed")
        continue
    best = None
    for _ in range(5):
        start = time.perf_counter()
        out = subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    base = base or best
    print(f"{name:8} {best * 1000:8.1f} ms  checksum {out:>10}  x{best / base:.2f}")
