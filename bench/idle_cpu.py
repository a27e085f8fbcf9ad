"""Measures the CPU time the idle program uses in its window over a period (default 10 s).
Usage: python3 bench/idle_cpu.py BUILD_DIR [BUNDLE] [SECONDS]  (build with -DCMAKE_BUILD_TYPE=Release)"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from lumo_e2e import Program, Xvfb  # noqa: E402

build = os.path.abspath(sys.argv[1])
bundle = sys.argv[2] if len(sys.argv) > 2 else os.path.join(build, "examples", "demo.zad")
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime


with Xvfb(depth=24) as x, tempfile.TemporaryDirectory() as cwd:
    os.symlink(os.path.abspath(bundle), os.path.join(cwd, "app.zad"))
    p = Program(x, os.path.join(build, "lumo"), ["app.zad"], cwd)
    if not p.wait_for_output("Lumo Init complete."):
        print(p.output())
        sys.exit("the program did not start")
    time.sleep(1.0)
    before, start = cpu_seconds(p.proc.pid), time.time()
    time.sleep(seconds)
    used, elapsed = cpu_seconds(p.proc.pid) - before, time.time() - start
    p.kill()
print("idle CPU: %.3f s over %.1f s = %.2f%% of one core" % (used, elapsed, 100.0 * used / elapsed))
