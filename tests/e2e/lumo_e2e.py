"""Helpers for running the real program under Xvfb: a private X server, the program with its
output captured, key presses and clicks through xdotool, and window screenshots."""
import os
import subprocess
import time


class Xvfb:
    def __init__(self, depth=24, width=1280, height=1024):
        self.display = None
        for number in range(140, 200):
            if not os.path.exists("/tmp/.X11-unix/X%d" % number) and not os.path.exists("/tmp/.X%d-lock" % number):
                self.display = ":%d" % number
                break
        if self.display is None:
            raise RuntimeError("no free display number")
        self.proc = subprocess.Popen(
            ["Xvfb", self.display, "-screen", "0", "%dx%dx%d" % (width, height, depth), "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = "/tmp/.X11-unix/X" + self.display[1:]
        for _ in range(100):
            if os.path.exists(socket):
                break
            time.sleep(0.05)
        self.env = dict(os.environ, DISPLAY=self.display)

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Program:
    """The program running in the X server; output goes to a file so it can be read while it runs."""

    def __init__(self, xvfb, binary, args, cwd, env_extra=None):
        self.xvfb = xvfb
        self.out_path = os.path.join(cwd, "stdout.txt")
        self.out = open(self.out_path, "w")
        env = dict(xvfb.env)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        if env_extra:
            env.update(env_extra)
        self.proc = subprocess.Popen([binary] + args, cwd=cwd, stdout=self.out, stderr=subprocess.STDOUT, env=env)

    def output(self):
        if not self.out.closed:
            self.out.flush()
        with open(self.out_path) as f:
            return f.read()

    def wait_for_output(self, text, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if text in self.output():
                return True
            if self.proc.poll() is not None:
                return text in self.output()
            time.sleep(0.05)
        return False

    def window(self, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            r = subprocess.run(["xdotool", "search", "--class", "^Lumo$"], env=self.xvfb.env, capture_output=True, text=True)
            ids = r.stdout.split()
            if ids:
                return ids[0]
            time.sleep(0.05)
        raise RuntimeError("the window did not appear")

    def key(self, *names):
        wid = self.window()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.xvfb.env, check=True)
        subprocess.run(["xdotool", "key", "--delay", "30"] + list(names), env=self.xvfb.env, check=True)

    def type_text(self, text):
        wid = self.window()
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.xvfb.env, check=True)
        subprocess.run(["xdotool", "type", "--delay", "30", text], env=self.xvfb.env, check=True)

    def click(self, x, y):
        wid = self.window()
        subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"], env=self.xvfb.env, check=True)

    def screenshot(self, screenshot_tool, path):
        subprocess.run([screenshot_tool, path], env=self.xvfb.env, check=True)

    def wait(self, timeout=20):
        try:
            return self.proc.wait(timeout=timeout)
        finally:
            self.out.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
