"""A new user's first run of the real program under Xvfb, driven by clicks and keys.

A fresh bundle is made by the bundle tool from the demo's pages without "config.ini". The program
shows the configuration page; the user fills it in (the gateway and port of the stand-in server)
and saves; the logon page appears; a wrong password gives "Invalid Uid/Pwd."; the right one shows
the home page; a link opens a bundle page and its Back link returns; a link fetches a page from the
stand-in server; F1 opens the popup menu, whose Back returns home and whose Quit ends the program
with status 0. Every step leaves a screenshot in WORKDIR/milestone/ (looked at, not compared);
the checks are what the user sees: the window title of the page shown, the message given, the
message box and menu appearing over the page, the saved "config.ini" and the exit status.

Usage: milestone_e2e.py LUMO BUNDLE_TOOL SCREENSHOT_TOOL WORKDIR DEMO_FOLDER STANDIN_SERVER"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from lumo_e2e import check, exit_status, Program, StandinServer, Xvfb, changed_pixels  # noqa: E402

LUMO, BUNDLE_TOOL, SHOT, WORK, DEMO, SERVER = [os.path.abspath(a) for a in sys.argv[1:7]]
OUT = os.path.join(WORK, "milestone")


# Window titles of the pages: the built-in pages show their address, the demo's pages their TITLE.
CONFIG, LOGON = "Lumo Version 3.6 [?A]", "Lumo Version 3.6 [?L]"
HOME, ORDERS, NEWS = "Lumo demo: home", "Lumo demo: new order", "Lumo demo: news from the server"

# Points the user clicks, in window coordinates of the 640x480 window. The configuration page places
# its controls at fixed positions; the logon and demo pages flow, and these points lie inside the
# controls as they are laid out in the default fonts.
POINTS = {
    "config UID": (110, 27),
    "config New Pass": (110, 67),
    "config Confirm": (110, 87),
    "config Gateway": (110, 127),
    "config Port": (85, 147),
    "config Save": (60, 247),
    "logon Userid": (100, 61),
    "logon Password": (112, 79),
    "logon Logon": (103, 97),
    "home New order": (60, 78),
    "home News": (60, 132),
    "orders Back": (237, 214),
}
MIDDLE = (170, 160, 300, 160)  # the middle of the window, empty on these pages: boxes and menus open there

USER, PASSWORD, WRONG = "alice", "s3cret", "secret"
CLEAR = ["End"] + ["BackSpace"] * 12


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def make_bundle(folder):
    """The demo's pages without "config.ini": an application that was never configured."""
    source = fresh_dir(os.path.join(folder, "app"))
    for name in os.listdir(DEMO):
        if os.path.isfile(os.path.join(DEMO, name)) and name.lower() != "config.ini":
            shutil.copy(os.path.join(DEMO, name), source)
    bundle = os.path.join(folder, "app.zad")
    r = subprocess.run([BUNDLE_TOOL, "create", bundle, "--force", source], capture_output=True, text=True)
    return bundle if r.returncode == 0 else None


def read_config(bundle, folder):
    target = fresh_dir(os.path.join(folder, "extracted"))
    r = subprocess.run([BUNDLE_TOOL, "extract", bundle, "config.ini", "-o", target], capture_output=True)
    path = os.path.join(target, "config.ini")
    if r.returncode != 0 or not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class Run:
    def __init__(self, program):
        self.p = program
        self.shots = {}
        self.reached = []  # the steps whose page was the expected one

    def act(self, actions):
        for kind, what in actions:
            if kind == "click":
                self.p.click(*POINTS[what])
            elif kind == "type":
                self.p.type_text(what)
            elif kind == "keys":
                self.p.key(*what)
            time.sleep(0.4)  # two presses closer than 300 ms would make a double press

    def shot(self, step):
        time.sleep(0.5)  # let the repaint reach the window
        path = os.path.join(OUT, step + ".png")
        self.p.screenshot(SHOT, path)
        self.shots[step] = path
        return path

    def step(self, step, what, actions, title, output=None, absent=None):
        """Does what the user does, saves the screenshot and checks the page shown (and the text
        the program printed, or did not print, when given). Returns whether the page is the
        expected one."""
        before = len(self.p.output())
        self.act(actions)
        seen = self.p.wait_for_title(title, timeout=15)
        ok = check(seen == title, "%s %s: the window shows '%s' (seen '%s')" % (step, what, title, seen))
        if output is not None:
            ok = self.p.wait_for_output(output, timeout=10) and output in self.p.output()[before:] and ok
            check(output in self.p.output()[before:], "%s %s: the program says '%s'" % (step, what, output))
        if self.p.proc.poll() is None:
            self.shot(step)
        if absent is not None:
            check(absent not in self.p.output()[before:], "%s %s: no further '%s'" % (step, what, absent))
        if ok:
            self.reached.append(step)
        return ok

    def middle_changed(self, first, second):
        return changed_pixels(self.shots[first], self.shots[second], MIDDLE)


def milestone(x, work, server):
    bundle = make_bundle(work)
    if not check(bundle is not None, "the bundle tool makes a bundle without config.ini"):
        return
    p = Program(x, LUMO, [bundle], work)
    run = Run(p)
    try:
        drive(p, run, server)
    finally:
        p.kill()
        out = p.output()
        with open(os.path.join(OUT, "stdout.txt"), "w") as f:
            f.write(out)
        check("ERROR: AddressSanitizer" not in out and "runtime error:" not in out, "no sanitizer report")
        print("steps done: " + " ".join(run.reached), flush=True)
    if "03_logon" in run.reached:
        check_config(bundle, work, server)


def drive(p, run, server):
    if not check(p.wait_for_output("Lumo Init complete.\n"), "the program starts"):
        return
    steps = [
        ("01_configuration", "a bundle without config.ini starts on the configuration page", [], CONFIG),
        ("02_configuration_filled", "the user fills in the configuration page", [
            ("click", "config UID"), ("type", USER),
            ("click", "config New Pass"), ("type", PASSWORD),
            ("click", "config Confirm"), ("type", PASSWORD),
            ("click", "config Gateway"), ("type", "127.0.0.1"),
            ("click", "config Port"), ("keys", CLEAR), ("type", str(server.port)),
        ], CONFIG),
        ("03_logon", "Save leads to the logon page", [("click", "config Save")], LOGON),
    ]
    for step, what, actions, title in steps:
        if not run.step(step, what, actions, title):
            return

    # A wrong password: the message box over the logon page, closed with Enter.
    if not run.step("04_invalid_password", "a wrong password is refused", [
            ("click", "logon Userid"), ("type", USER),
            ("click", "logon Password"), ("type", WRONG),
            ("click", "logon Logon")], LOGON, output="Invalid Uid/Pwd."):
        return
    check(run.middle_changed("03_logon", "04_invalid_password") > 500,
          "04 the message box is drawn over the logon page")
    run.step("05_message_closed", "Enter closes the message box; the logon page stays",
             [("keys", ["Return"])], LOGON, absent="Invalid Uid/Pwd.")
    check(run.middle_changed("03_logon", "05_message_closed") == 0, "05 the message box is gone")

    steps = [
        ("06_home", "the right password shows the home page", [
            ("click", "logon Password"), ("keys", CLEAR), ("type", PASSWORD),
            ("click", "logon Logon")], HOME),
        ("07_orders", "a link opens a page of the bundle", [("click", "home New order")], ORDERS),
        ("08_back_home", "the page's Back link returns home", [("click", "orders Back")], HOME),
        ("09_server_page", "a link fetches a page from the configured server", [("click", "home News")], NEWS),
    ]
    for step, what, actions, title in steps:
        if not run.step(step, what, actions, title):
            return
    check(b"GET /lumoss/news.htm HTTP/1.0" in server.requests(), "09 the server was asked for the page")

    # The popup menu: F1 opens it over the page; Back (the second entry) returns home.
    run.step("10_menu", "F1 opens the popup menu", [("keys", ["F1"])], NEWS)
    check(run.middle_changed("09_server_page", "10_menu") > 500, "10 the menu is drawn over the page")
    run.step("11_menu_back", "the menu's Back returns home", [("keys", ["Down", "Return"])], HOME)
    run.step("12_menu_quit", "F1 again, up to Quit", [("keys", ["F1", "Up"])], HOME)
    check(run.middle_changed("11_menu_back", "12_menu_quit") > 500, "12 the menu is open again")
    p.key("Return")
    try:
        code = p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        code = None
    if check(code == 0, "13 Quit ends the program with status 0 (status %s)" % code):
        run.reached.append("13_quit")
        check("closing Lumo" in p.output(), "13 the program says it is closing")


def check_config(bundle, work, server):
    # What Save wrote: the user id, the password scrambled (not in the clear, same length), the
    # server settings typed and the defaults of the other fields.
    config = read_config(bundle, work)
    if check(config is not None, "config.ini is in the bundle"):
        m = re.fullmatch(rb"\?A\?UID=(.*?)&PWD=(.*?)&USRID=1&IP=127\.0\.0\.1&Port=(\d+)&BP=lumoss&UP=&PI=&HN=Lumo&LOG=&",
                         config, re.S)
        check(m is not None, "config.ini holds the saved settings: %r" % config)
        if m:
            check(m.group(1) == USER.encode(), "config.ini: the user id")
            check(len(m.group(2)) == len(PASSWORD) and m.group(2) != PASSWORD.encode(),
                  "config.ini: the password is stored scrambled")
            check(m.group(3) == str(server.port).encode(), "config.ini: the port typed")


def main():
    fresh_dir(OUT)
    pages = os.path.join(DEMO, "server")
    with Xvfb(depth=24) as x, StandinServer(SERVER, pages, os.path.join(OUT, "requests.bin")) as server:
        if check(server.port > 0, "the stand-in server runs"):
            milestone(x, fresh_dir(os.path.join(OUT, "run")), server)
    print("screenshots in " + OUT)
    return exit_status()


sys.exit(main())
