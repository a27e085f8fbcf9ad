"""The real program under Xvfb: usage text, start-up lines, screen size options, missing bundle and
F12, at depths 24 and 16. Usage: startup_e2e.py LUMO SCREENSHOT_TOOL WORKDIR [BUNDLE]"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from lumo_e2e import check, exit_status, Program, Xvfb  # noqa: E402

LUMO, SHOT, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
BUNDLE = sys.argv[4] if len(sys.argv) > 4 else None


def fresh_dir(name):
    path = os.path.join(WORK, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


# No argument: the usage lines and status 0, no display needed.
r = subprocess.run([LUMO], capture_output=True, text=True)
check(r.returncode == 0, "usage exits with status 0")
check(r.stdout == "Usage: lLumox bdbname [-x width] [-y height] [-mode 4|5]\n\tmode 4 800x600\n\tmode 5 1000x700\n",
      "usage text")

# No X server: the message and status 0.
env = dict(os.environ, DISPLAY=":199")
r = subprocess.run([LUMO, "x.zad"], capture_output=True, text=True, env=env)
check(r.returncode == 0 and "cannot connect to x-server" in r.stdout, "no X server is reported")

for depth in (24, 16):
    with Xvfb(depth=depth) as x:
        # A missing bundle.
        cwd = fresh_dir("missing%d" % depth)
        p = Program(x, LUMO, ["nothing-here.zad"], cwd)
        code = p.wait(timeout=30)
        out = p.output()
        check(code == 0, "depth %d: missing bundle exits with status 0" % depth)
        check("Initializing Lumo ...  failed ...Unable to find zad file \n" in out, "depth %d: missing bundle messages" % depth)
        check("device depth %d\n" % depth in out, "depth %d: depth reported" % depth)

        # A file that is not a bundle.
        cwd = fresh_dir("notabundle%d" % depth)
        with open(os.path.join(cwd, "plain.zad"), "w") as f:
            f.write("this is not a bundle, just text that is long enough to read a header from" * 4)
        p = Program(x, LUMO, ["plain.zad"], cwd)
        code = p.wait(timeout=30)
        check(code == 0 and "Initializing Lumo ... Initial Allocs completed ... Zad Version Mismatch...\n" in p.output(),
              "depth %d: a file that is not a bundle is refused" % depth)

        if BUNDLE:
            for args, size in ((["-mode", "4"], "800x600"), (["-w", "300", "-mode", "4"], "300x600"), ([], "640x480")):
                cwd = fresh_dir("run%d_%s" % (depth, size))
                shutil.copy(BUNDLE, os.path.join(cwd, "app.zad"))
                p = Program(x, LUMO, ["app.zad"] + args, cwd)
                started = p.wait_for_output("Lumo Init complete.\n")
                out = p.output()
                check(started, "depth %d %s: start-up completes" % (depth, size))
                check("starting with : %s\n" % size in out, "depth %d: starting with : %s" % (depth, size))
                check("Initializing Lumo ... Initial Allocs completed ... Lumo Init complete.\n" in out,
                      "depth %d %s: start-up lines" % (depth, size))
                check(os.path.exists(os.path.join(cwd, "app.zad.db")), "depth %d %s: the database is created beside the bundle" % (depth, size))
                if started:
                    p.screenshot(SHOT, os.path.join(WORK, "startup_%d_%s.png" % (depth, size)))
                    p.key("F12")
                code = p.wait(timeout=30) if started else (p.kill() or -1)
                check(code == 0, "depth %d %s: F12 ends with status 0" % (depth, size))
                check("closing Lumo\n" in p.output(), "depth %d %s: closing message" % (depth, size))

# The hook plug-in, found by the loader's search path: no failure message, and the program runs on.
HOOK_DIR = os.environ.get("LUMO_HOOK_DIR")
if BUNDLE and HOOK_DIR:
    with Xvfb(depth=24) as x:
        cwd = fresh_dir("hook")
        shutil.copy(BUNDLE, os.path.join(cwd, "app.zad"))
        p = Program(x, LUMO, ["app.zad"], cwd, env_extra={"LD_LIBRARY_PATH": HOOK_DIR})
        started = p.wait_for_output("Lumo Init complete.\n")
        if started:
            p.key("a", "F12")
        code = p.wait(timeout=30) if started else (p.kill() or -1)
        check(code == 0 and "loading hook.so failed" not in p.output(), "hook.so loads and the program runs and quits")

sys.exit(exit_status())
