"""What reaches the window, under Xvfb at depths 16 and 24, with shared-memory images and with the
XPutImage fall-back (LUMO_NO_SHM=1): the logon page appears, typing into the user field shows the
text, both ways of copying give the same picture, and a window unmapped and mapped again is
repainted from the image. Usage: window_e2e.py LUMO SCREENSHOT_TOOL WORKDIR BUNDLE"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from lumo_e2e import check, exit_status, Program, Xvfb, changed_pixels, read_png  # noqa: E402

LUMO, SHOT, WORK, BUNDLE = [os.path.abspath(a) for a in sys.argv[1:5]]
USER_FIELD = (100, 61)  # inside the logon page's user field at 640x480


def differing_columns(first, second):
    """Columns in which two screenshots of the same size differ."""
    a, b = read_png(first), read_png(second)
    columns = set()
    for row_a, row_b in zip(a[3], b[3]):
        if row_a == row_b:
            continue
        for col in range(a[0]):
            i = col * a[2]
            if row_a[i:i + 3] != row_b[i:i + 3]:
                columns.add(col)
    return columns


def same_but_caret(first, second):
    """Equal pictures, or pictures that differ only in one caret bar (two adjacent columns): the
    caret blinks on its own clock."""
    columns = differing_columns(first, second)
    return not columns or (len(columns) <= 2 and max(columns) - min(columns) <= 1)


def run(x, depth, shm):
    name = "window_%d_%s" % (depth, "shm" if shm else "put")
    cwd = os.path.join(WORK, name)
    shutil.rmtree(cwd, ignore_errors=True)
    os.makedirs(cwd)
    shutil.copy(BUNDLE, os.path.join(cwd, "app.zad"))
    p = Program(x, LUMO, ["app.zad", "-v"], cwd, env_extra=None if shm else {"LUMO_NO_SHM": "1"})
    shots = {}
    try:
        if not check(p.wait_for_output("Lumo Init complete.\n"), "%s: start-up completes" % name):
            return shots
        check(("shared memory image" in p.output()) == shm, "%s: copies %s shared memory" % (name, "through" if shm else "without"))
        time.sleep(0.5)
        shots["logon"] = os.path.join(cwd, "logon.png")
        p.screenshot(SHOT, shots["logon"])
        p.click(*USER_FIELD)
        p.type_text("alice")
        time.sleep(0.5)
        shots["typed"] = os.path.join(cwd, "typed.png")
        p.screenshot(SHOT, shots["typed"])
        wid = p.window()
        subprocess.run(["xdotool", "windowunmap", "--sync", wid], env=x.env, check=True)
        subprocess.run(["xdotool", "windowmap", "--sync", wid], env=x.env, check=True)
        time.sleep(0.5)
        shots["remapped"] = os.path.join(cwd, "remapped.png")
        p.screenshot(SHOT, shots["remapped"])
        check(changed_pixels(shots["logon"], shots["typed"], (60, 50, 200, 24)) > 20, "%s: the typed text is shown" % name)
        check(same_but_caret(shots["typed"], shots["remapped"]), "%s: a mapped-again window is repainted" % name)
        p.key("F12")
        check(p.wait(timeout=30) == 0, "%s: F12 ends with status 0" % name)
    finally:
        p.kill()
    return shots


for depth in (16, 24):
    with Xvfb(depth=depth) as x:
        shm, put = run(x, depth, True), run(x, depth, False)
        for step in ("logon", "typed"):
            if step in shm and step in put:
                check(same_but_caret(shm[step], put[step]), "depth %d %s: shared memory and XPutImage show the same" % (depth, step))

sys.exit(exit_status())
