"""The real program against the real reference server: pages and a form post.

lumo-server serves an application published from a folder (two server pages) over a store in the
work folder; a bundle whose settings name the server's port logs on, follows a link to a server
page and from there a link that posts to the server. The server's log shows each request once.

Usage: server_e2e.py LUMO BUNDLE_TOOL SERVER WORKDIR"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
from lumo_e2e import check, exit_status, Program, Xvfb  # noqa: E402

LUMO, BUNDLE_TOOL, SERVER, WORK = [os.path.abspath(a) for a in sys.argv[1:5]]
OUT = os.path.join(WORK, "server_e2e")
HOME, LOGON = "srv home", "Lumo Version 3.6 [?L]"
NEWS, THANKS = "srv news", "srv thanks"


def fresh_dir(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def start_server():
    app = fresh_dir(os.path.join(OUT, "app"))
    write(os.path.join(app, "news.htm"), "<TITLE VALUE='%s'><LINK NAME='order' VALUE='Order' URL='thanks.asp'>\n" % NEWS)
    write(os.path.join(app, "thanks.asp"), "<TITLE VALUE='%s'>\n  Thank you.\n" % THANKS)
    store = ["--data", os.path.join(OUT, "store")]
    for command in (["adduser", *store, "e2e", "demo", "--password", "", "--kdf-ops", "1", "--kdf-memory", "8"],
                    ["publish", *store, "e2e", app]):
        r = subprocess.run([SERVER] + command, capture_output=True, text=True)
        if not check(r.returncode == 0, "lumo-server " + command[0] + " " + r.stdout + r.stderr):
            return None, 0
    log = open(os.path.join(OUT, "server.log"), "w")
    proc = subprocess.Popen([SERVER, *store, "--port", "0"], stdout=subprocess.PIPE, stderr=log, text=True,
                            env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
    line = proc.stdout.readline().split()
    return proc, int(line[1]) if len(line) == 2 and line[0] == "PORT" else 0


def make_bundle(port):
    source = fresh_dir(os.path.join(OUT, "bundle"))
    write(os.path.join(source, "config.ini"),
          "?A?UID=demo&PWD=&USRID=1&IP=127.0.0.1&Port=%d&BP=e2e&UP=&PI=&HN=Lumo&LOG=&" % port)
    write(os.path.join(source, "home.frm"), "<TITLE VALUE='%s'><LINK NAME='news' VALUE='News' URL='news.htm'>\n" % HOME)
    bundle = os.path.join(OUT, "e2e.zad")
    r = subprocess.run([BUNDLE_TOOL, "create", bundle, "--force", source], capture_output=True, text=True)
    return bundle if r.returncode == 0 else None


def main():
    fresh_dir(OUT)
    server, port = start_server()
    try:
        if not check(port > 0, "the reference server runs"):
            return exit_status()
        bundle = make_bundle(port)
        if not check(bundle is not None, "the bundle tool makes the bundle"):
            return exit_status()
        with Xvfb(depth=24) as x:
            p = Program(x, LUMO, [bundle], OUT)
            try:
                if check(p.wait_for_title(LOGON) == LOGON, "the logon page"):
                    p.click(100, 61)
                    p.type_text("demo")
                    time.sleep(0.4)
                    p.click(103, 97)
                    if check(p.wait_for_title(HOME) == HOME, "the home page after the logon"):
                        p.key("Return")   # the link has the focus
                        if check(p.wait_for_title(NEWS) == NEWS, "a link brings a page from the server"):
                            time.sleep(0.4)
                            p.key("Return")
                            check(p.wait_for_title(THANKS) == THANKS, "a link on the server's page reaches the server again")
            finally:
                p.kill()
                out = p.output()
                check("ERROR: AddressSanitizer" not in out and "runtime error:" not in out, "no sanitizer report")
    finally:
        server.terminate()
        try:
            server.wait(timeout=10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    log = server.stdout.read() if server.stdout else ""
    check("GET /e2e/news.htm 200" in log and "/e2e/thanks.asp 200" in log, "the server's log shows both pages served")
    return exit_status()


sys.exit(main())
