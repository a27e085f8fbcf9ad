#!/usr/bin/env python3
"""Runs the same small programs under LBasic (lumo-script run), Lua 5.4 and yabasic, each as a
whole process several times, and prints the median wall and CPU times with the ratios of LBasic
to each peer. The peers come from Debian packages that only this script installs (--install, as
root); the tests never need them.

    python3 bench/peers/run_peers.py [--lumo-script PATH] [--runs N] [--install] [PROGRAM...]
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PROGRAMS = ["loop", "sieve", "fib", "str", "mixed"]
PEERS = [  # name, command, file extension, Debian package
    ("lua5.4", ["lua5.4"], ".lua", "lua5.4"),
    ("yabasic", ["yabasic"], ".yab", "yabasic"),
]


def install_peers():
    missing = [pkg for name, cmd, ext, pkg in PEERS if not shutil.which(cmd[0])]
    if not missing:
        return
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends"] + missing, check=True, env=env,
                   stdout=subprocess.DEVNULL)


def run_once(command):
    """Wall and CPU seconds of one whole process, and its first output line."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    lines = done.stdout.decode("utf-8", "replace").split("\n")
    return wall, cpu, lines[0].strip() if lines else "", done.returncode


def measure(commands, runs):
    """Runs each command once per round, round after round, so that a change of the machine's
    load meets every interpreter alike; the medians of wall and CPU time per command."""
    results = [([], [], "", 0) for _ in commands]
    for _ in range(runs):
        for k, command in enumerate(commands):
            wall, cpu, line, code = run_once(command)
            walls, cpus, _, _ = results[k]
            walls.append(wall)
            cpus.append(cpu)
            results[k] = (walls, cpus, line, code)
    return [(statistics.median(w), statistics.median(c), line, code) for w, c, line, code in results]


def checksum(line):
    # LBasic's print pads with blanks, yabasic with a space, Lua with a tab: compare the numbers.
    return " ".join(line.split())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lumo-script", default=os.path.join(ROOT, "build", "release", "tools", "lbasic", "lumo-script"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--install", action="store_true", help="install the missing peers with apt-get")
    parser.add_argument("programs", nargs="*", default=PROGRAMS)
    args = parser.parse_args()
    if args.install:
        install_peers()
    if not os.access(args.lumo_script, os.X_OK):
        sys.exit("no lumo-script at %s (build the Release configuration first)" % args.lumo_script)
    peers = [(name, cmd, ext) for name, cmd, ext, pkg in PEERS if shutil.which(cmd[0])]
    for name, cmd, ext, pkg in PEERS:
        if not shutil.which(cmd[0]):
            print("(%s not installed: run with --install as root)" % name)

    header = "%-6s %16s" % ("", "lbasic wall/cpu")
    for name, _, _ in peers:
        header += " %16s %14s" % (name + " wall/cpu", "ratio w/cpu")
    print("median of %d runs, seconds; ratio = LBasic / peer (below 1: LBasic is faster)" % args.runs)
    print(header)
    failed = False
    notes = []
    for program in args.programs:
        commands = [[args.lumo_script, "run", os.path.join(HERE, program + ".lbas")]]
        commands += [cmd + [os.path.join(HERE, program + ext)] for name, cmd, ext in peers]
        measured = measure(commands, args.runs)
        wall, cpu, line, code = measured[0]
        row = "%-6s %7.3f / %6.3f" % (program, wall, cpu)
        if code != 0:
            failed = True
        for (name, cmd, ext), (pwall, pcpu, pline, pcode) in zip(peers, measured[1:]):
            row += " %7.3f / %6.3f %6.2f / %5.2f" % (pwall, pcpu, wall / pwall, cpu / max(pcpu, 1e-6))
            if checksum(pline) != checksum(line):
                notes.append("%s: %s prints %r, LBasic %r" % (program, name, pline, line))
        print(row)
    for note in notes:
        print("note: " + note)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
