"""The window stays in the user's hands while a request waits on a server that never answers.

A bundle whose home page links to a server page, and a stand-in server that takes the request and
never answers it. Run 1: the user follows the link and, while the program waits, presses F12: the
program ends at once with status 0. Run 2: the user follows the link and presses F1: the wait is
given up, the page says it is not available, the menu opens over it and its Quit ends the program.
Both are checked against a time far below the time-outs of the request (30 s a wait, 60 s a
request), so only a wait that watches the window passes.

Usage: network_wait_e2e.py LUMO BUNDLE_TOOL WORKDIR STANDIN_SERVER"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from lumo_e2e import check, exit_status, Program, Xvfb  # noqa: E402

LUMO, BUNDLE_TOOL, WORK, SERVER = [os.path.abspath(a) for a in sys.argv[1:5]]
OUT = os.path.join(WORK, "network_wait")
HOME, LOGON, ERROR = "wait home", "Lumo Version 3.6 [?L]", "Lumo Version 3.6 [Error]"
PROMPTLY = 8.0  # seconds: far below the request's own time-outs


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def start_server():
    replies = os.path.join(OUT, "replies.json")
    with open(replies, "w") as f:
        f.write('[{"match": "slow.htm", "stall": "forever"}]')
    proc = subprocess.Popen([sys.executable, SERVER, "--port", "0", "--replies", replies, "--exit-on-eof",
                             "--record", os.path.join(OUT, "requests.bin")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    line = proc.stdout.readline().split()
    return proc, int(line[1]) if len(line) == 2 and line[0] == "PORT" else 0


def make_bundle(folder, port):
    source = fresh_dir(os.path.join(folder, "app"))
    with open(os.path.join(source, "config.ini"), "w") as f:
        f.write("?A?UID=demo&PWD=&USRID=1&IP=127.0.0.1&Port=%d&BP=lumoss&UP=&PI=&HN=Lumo&LOG=&" % port)
    with open(os.path.join(source, "home.frm"), "w") as f:
        f.write("<TITLE VALUE='%s'><LINK NAME='slow' VALUE='Slow page' URL='slow.htm'>\n" % HOME)
    bundle = os.path.join(folder, "app.zad")
    r = subprocess.run([BUNDLE_TOOL, "create", bundle, "--force", source], capture_output=True, text=True)
    return bundle if r.returncode == 0 else None


def ended_within(p, seconds):
    started = time.time()
    try:
        code = p.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        code = None
    return code, time.time() - started


def run(x, name, port, keys_while_waiting, after):
    work = fresh_dir(os.path.join(OUT, name))
    bundle = make_bundle(work, port)
    if not check(bundle is not None, name + ": the bundle tool makes the bundle"):
        return
    p = Program(x, LUMO, [bundle], work)
    try:
        if not check(p.wait_for_output("Lumo Init complete.\n"), name + ": the program starts"):
            return
        if not check(p.wait_for_title(LOGON) == LOGON, name + ": the logon page"):
            return
        p.click(100, 61)
        p.type_text("demo")
        time.sleep(0.4)
        p.click(103, 97)
        if not check(p.wait_for_title(HOME) == HOME, name + ": the home page after the logon"):
            return
        p.key("Return")  # the link has the focus: the request starts and waits
        time.sleep(1.5)
        check(p.proc.poll() is None and p.title() == HOME, name + ": the program waits for the server")
        p.key(*keys_while_waiting)
        after(p, name)
    finally:
        p.kill()
        out = p.output()
        check("ERROR: AddressSanitizer" not in out and "runtime error:" not in out, name + ": no sanitizer report")


def after_f12(p, name):
    code, took = ended_within(p, PROMPTLY)
    check(code == 0, "%s: F12 during the wait ends the program with status 0 (status %s, %.1f s)" % (name, code, took))


def after_f1(p, name):
    seen = p.wait_for_title(ERROR, timeout=PROMPTLY)
    check(seen == ERROR, "%s: F1 gives the wait up and the error page shows (title '%s')" % (name, seen))
    time.sleep(0.5)
    p.key("Up", "Return")  # the menu opened over it: up to Quit
    code, took = ended_within(p, PROMPTLY)
    check(code == 0, "%s: the menu's Quit ends the program with status 0 (status %s, %.1f s)" % (name, code, took))


def main():
    fresh_dir(OUT)
    server, port = start_server()
    try:
        if check(port > 0, "the stand-in server runs"):
            with Xvfb(depth=24) as x:
                run(x, "f12", port, ["F12"], after_f12)
                run(x, "menu_quit", port, ["F1"], after_f1)
    finally:
        server.stdin.close()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    return exit_status()


sys.exit(main())
