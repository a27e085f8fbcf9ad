"""Window figures side by side, under Xvfb at depths 16 and 24, for one or more builds (say the
current one and an older one, each a Release build directory with lumo, bench/window_bench and
bench/window_probe):
- a full 640 x 480 frame presented by the runtime: frames back to back with the server caught up
  every 32 frames, as x11perf measures its copies, and each frame waited for;
- a one-field update (200 x 24) and the bytes of pixels it sends;
- x11perf's ShmPutImage and PutImage of 500 x 500 as yardsticks, scaled per pixel to 640 x 480;
- the first frame of the program against xlogo's (median and best of several starts).
Each figure is the best of repeated measurements taken in turns with the yardstick.
Shared memory is the default; the XPutImage fall-back is measured with LUMO_NO_SHM=1.
Usage: python3 bench/window_figures.py [--runs N] [--bundle demo.zad] BUILD_DIR [BUILD_DIR...]
Needs x11perf and xlogo (Debian package x11-apps)."""
import argparse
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

parser = argparse.ArgumentParser()
parser.add_argument("--runs", type=int, default=9)
parser.add_argument("--bundle")
parser.add_argument("builds", nargs="+")
args = parser.parse_args()
builds = [os.path.abspath(b) for b in args.builds]
bundle = os.path.abspath(args.bundle) if args.bundle else os.path.join(builds[0], "examples", "demo.zad")
FRAME = 640 * 480
X11PERF_SQUARE = 500 * 500


def x11perf_ms(env, test):
    """Milliseconds per operation of an x11perf test, best of its repetitions."""
    r = subprocess.run(["x11perf", "-repeat", "3", "-time", "2", test], env=env, capture_output=True, text=True)
    times = [float(m.group(1)) for m in re.finditer(r"@\s+([0-9.]+) msec", r.stdout)]
    return min(times) * FRAME / X11PERF_SQUARE if times else float("nan")


def window_bench(build, env, no_shm):
    """{benchmark: (milliseconds, bytes per update)}, best of five repetitions."""
    env = dict(env)
    if no_shm:
        env["LUMO_NO_SHM"] = "1"
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run([os.path.join(build, "bench", "window_bench"), "--benchmark_out=" + report.name,
                        "--benchmark_out_format=json", "--benchmark_repetitions=5",
                        "--benchmark_filter=FullFrame|FieldUpdate"], env=env, capture_output=True, text=True)
        try:
            results = json.load(open(report.name))
        except ValueError:
            return {}
    out = {}
    for b in results.get("benchmarks", []):
        if b.get("run_type") != "iteration":
            continue
        unit = {"us": 1e-3, "ms": 1.0, "ns": 1e-6}[b["time_unit"]]
        name = b["run_name"].split("/")[0]
        value = (b["real_time"] * unit, b.get("bytes_per_update", 0))
        if name not in out or value[0] < out[name][0]:
            out[name] = value
    return out


def best(first, second):
    """The faster figure of each benchmark of two measurements."""
    return {k: min(first.get(k, v), v) for k, v in second.items()}


def first_frames(probe, lumo, cwd, env):
    """First frames of the program and of xlogo, their starts alternating so both meet the same
    load: the median and the best of each."""
    times = {"lumo": [], "xlogo": []}
    for _ in range(args.runs):
        for name, command in (("lumo", [lumo, "app.zad"]), ("xlogo", ["xlogo"])):
            r = subprocess.run([probe] + command, env=env, cwd=cwd, capture_output=True, text=True)
            m = re.search(r"first frame ([0-9.]+) ms", r.stdout)
            if m:
                times[name].append(float(m.group(1)))
    nan = float("nan")
    return [(statistics.median(times[n]), min(times[n])) if times[n] else (nan, nan) for n in ("lumo", "xlogo")]


def row(label, values, fmt="%9.3f"):
    print("  %-44s" % label + "".join((fmt % v).rjust(14) for v in values))


for depth in (16, 24):
    with Xvfb(depth=depth) as x, tempfile.TemporaryDirectory() as cwd:
        env = dict(x.env, ASAN_OPTIONS="detect_leaks=0")
        shutil.copy(bundle, os.path.join(cwd, "app.zad"))
        # Two rounds, the yardstick and every build taking turns; the best of each counts, so a
        # moment of load on the shared machine does not decide a figure.
        shm_put = put = float("inf")
        benches = [({}, {}) for _ in builds]
        for _ in range(2):
            shm_put = min(shm_put, x11perf_ms(env, "-shmput500"))
            put = min(put, x11perf_ms(env, "-putimage500"))
            for i, build in enumerate(builds):
                benches[i] = (best(benches[i][0], window_bench(build, env, False)),
                              best(benches[i][1], window_bench(build, env, True)))
        figures = []
        for i, build in enumerate(builds):
            probe = os.path.join(build, "bench", "window_probe")
            lumo = os.path.join(build, "lumo")
            subprocess.run([probe, lumo, "app.zad"], env=env, cwd=cwd, capture_output=True)  # creates the database
            lumo_first, xlogo_first = first_frames(probe, lumo, cwd, env)
            figures.append(benches[i] + (lumo_first, xlogo_first))

        nan = float("nan")
        print("depth %d (ms; columns: %s)" % (depth, ", ".join(builds)))
        row("x11perf ShmPutImage per 640x480 frame", [shm_put] * len(builds))
        row("x11perf PutImage per 640x480 frame", [put] * len(builds))
        for label, key, index in (("shared memory", "BM_FullFrame", 0), ("XPutImage", "BM_FullFrame", 1)):
            values = [f[index].get(key, (nan, 0))[0] for f in figures]
            row("full frame, %s" % label, values)
            row("  = x ShmPutImage", [v / shm_put for v in values], "%9.2fx")
            waited = [f[index].get("BM_FullFrameLatency", (nan, 0))[0] for f in figures]
            row("full frame waited for, %s" % label, waited)
            row("  = x ShmPutImage", [v / shm_put for v in waited], "%9.2fx")
        for label, index in (("shared memory", 0), ("XPutImage", 1)):
            row("one field 200x24, %s" % label, [f[index].get("BM_FieldUpdate", (nan, 0))[0] for f in figures])
            row("  bytes sent", [f[index].get("BM_FieldUpdate", (nan, nan))[1] for f in figures], "%9d")
        row("first frame, program (median)", [f[2][0] for f in figures], "%9.1f")
        row("first frame, xlogo (median)", [f[3][0] for f in figures], "%9.1f")
        row("  program / xlogo", [f[2][0] / f[3][0] for f in figures], "%9.2fx")
        row("first frame, program (best)", [f[2][1] for f in figures], "%9.1f")
        row("first frame, xlogo (best)", [f[3][1] for f in figures], "%9.1f")
        row("  program / xlogo", [f[2][1] / f[3][1] for f in figures], "%9.2fx")
