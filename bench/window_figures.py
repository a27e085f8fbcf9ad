"""Window figures side by side, under Xvfb at depths 16 and 24: a full 640 x 480 frame (frames
back to back, the server caught up every 32 as x11perf does; and each frame waited for) and a
one-field update presented by the runtime (bench window_bench, Release), x11perf's ShmPutImage
and PutImage of 500 x 500 as yardsticks (scaled per pixel to 640 x 480), and the first frame of
the program against xlogo's (bench window_probe, median of several runs).
Usage: python3 bench/window_figures.py BUILD_DIR [BUNDLE] [RUNS]
Needs x11perf and xlogo (Debian package x11-apps)."""
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from lumo_e2e import Xvfb  # noqa: E402

build = os.path.abspath(sys.argv[1])
bundle = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.join(build, "examples", "demo.zad")
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 9
FRAME = 640 * 480
X11PERF_SQUARE = 500 * 500


def x11perf_ms(env, test):
    """Milliseconds per operation of an x11perf test, best of its repetitions."""
    r = subprocess.run(["x11perf", "-repeat", "3", "-time", "2", test], env=env, capture_output=True, text=True)
    times = [float(m.group(1)) for m in re.finditer(r"@\s+([0-9.]+) msec", r.stdout)]
    return min(times) if times else float("nan")


def window_bench(env, no_shm):
    env = dict(env)
    if no_shm:
        env["LUMO_NO_SHM"] = "1"
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run([os.path.join(build, "bench", "window_bench"), "--benchmark_out=" + report.name,
                        "--benchmark_out_format=json", "--benchmark_repetitions=3",
                        "--benchmark_report_aggregates_only=true"], env=env, capture_output=True, text=True)
        results = json.load(open(report.name))
    out = {}
    for b in results["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/")[0]
        unit = {"us": 1e-3, "ms": 1.0, "ns": 1e-6}[b["time_unit"]]
        out[name] = (b["real_time"] * unit, b.get("bytes_per_update", 0), b.get("shm", 0))
    return out


def first_frame(env, command, cwd):
    times = []
    for _ in range(runs):
        r = subprocess.run([os.path.join(build, "bench", "window_probe")] + command, env=env, cwd=cwd,
                           capture_output=True, text=True)
        m = re.search(r"first frame ([0-9.]+) ms", r.stdout)
        if m:
            times.append(float(m.group(1)))
    return statistics.median(times) if times else float("nan")


rows = []
for depth in (16, 24):
    with Xvfb(depth=depth) as x, tempfile.TemporaryDirectory() as cwd:
        env = dict(x.env, ASAN_OPTIONS="detect_leaks=0")
        shm_put = x11perf_ms(env, "-shmput500") * FRAME / X11PERF_SQUARE
        put = x11perf_ms(env, "-putimage500") * FRAME / X11PERF_SQUARE
        shm = window_bench(env, False)
        plain = window_bench(env, True)
        shutil.copy(bundle, os.path.join(cwd, "app.zad"))
        subprocess.run([os.path.join(build, "bench", "window_probe"), os.path.join(build, "lumo"), "app.zad"],
                       env=env, cwd=cwd, capture_output=True)  # first run creates the database
        lumo_first = first_frame(env, [os.path.join(build, "lumo"), "app.zad"], cwd)
        xlogo_first = first_frame(env, ["xlogo"], cwd)
        rows.append((depth, shm_put, put, shm, plain, lumo_first, xlogo_first))

for depth, shm_put, put, shm, plain, lumo_first, xlogo_first in rows:
    print("depth %d" % depth)
    print("  x11perf ShmPutImage, per 640x480 frame  %8.3f ms" % shm_put)
    print("  x11perf PutImage, per 640x480 frame     %8.3f ms" % put)
    for label, data in (("shared memory", shm), ("XPutImage fall-back", plain)):
        if "BM_FullFrame" not in data:
            print("  %s: no figures" % label)
            continue
        full, full_bytes, used = data["BM_FullFrame"]
        waited = data["BM_FullFrameLatency"][0]
        field, field_bytes, _ = data["BM_FieldUpdate"]
        print("  full frame, %-20s %8.3f ms = %.2fx ShmPutImage (%d bytes, shm %d)"
              % (label, full, full / shm_put, full_bytes, used))
        print("  full frame waited for, %-9s %8.3f ms = %.2fx ShmPutImage" % (label, waited, waited / shm_put))
        print("  one field 200x24, %-14s %8.3f ms, %d bytes sent" % (label, field, field_bytes))
    print("  first frame: program %.1f ms, xlogo %.1f ms = %.2fx" % (lumo_first, xlogo_first, lumo_first / xlogo_first))
