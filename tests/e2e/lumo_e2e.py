"""Helpers for running the real program under Xvfb: a private X server, the program with its
output captured, key presses and clicks through xdotool, window titles and screenshots, a reader
for the screenshots and the stand-in server."""
import os
import struct
import subprocess
import sys
import time
import zlib


failures = []


def check(condition, what):
    """Prints one check's verdict; a failed check is remembered for the exit status."""
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def exit_status():
    """Prints the number of failed checks; 1 when there were any."""
    print("%d failures" % len(failures))
    return 1 if failures else 0


class Xvfb:
    def __init__(self, depth=24, width=1280, height=1024):
        # Xvfb picks a free display number itself and writes it to the pipe, so tests that start
        # their servers at the same moment never share one.
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx%d" % (width, height, depth),
             "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip().isdigit():
            self.proc.kill()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.strip().decode()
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

    def title(self):
        r = subprocess.run(["xdotool", "getwindowname", self.window()], env=self.xvfb.env, capture_output=True, text=True)
        return r.stdout.rstrip("\n")

    def wait_for_title(self, title, timeout=20):
        """Waits until the window's title is the given text; returns the last title seen."""
        deadline = time.time() + timeout
        seen = ""
        while time.time() < deadline and self.proc.poll() is None:
            seen = self.title()
            if seen == title:
                return seen
            time.sleep(0.1)
        return seen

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


def read_png(path):
    """Reads a non-interlaced 8-bit RGB or RGBA PNG (what the screenshot tool writes); returns
    (width, height, channels, rows) with rows a list of bytes, one per line."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file: " + path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unsupported PNG layout: " + path)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                corner = previous[i - channels] if i >= channels else 0
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def changed_pixels(first, second, box):
    """Number of pixels inside box (x, y, width, height) that differ between two screenshots."""
    a, b = read_png(first), read_png(second)
    x, y, w, h = box
    channels = a[2]
    if a[:3] != b[:3]:
        return w * h
    count = 0
    for row in range(y, min(y + h, a[1])):
        line_a, line_b = a[3][row], b[3][row]
        for col in range(x, min(x + w, a[0])):
            i = col * channels
            if line_a[i:i + 3] != line_b[i:i + 3]:
                count += 1
    return count


class StandinServer:
    """The stand-in HTTP server on 127.0.0.1 serving a page folder and recording every request;
    it goes away when this object closes its standard input."""

    def __init__(self, script, root, record):
        self.record = record
        self.proc = subprocess.Popen([sys.executable, script, "--root", root, "--port", "0", "--record", record,
                                      "--exit-on-eof"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline().split()
        self.port = int(line[1]) if len(line) == 2 and line[0] == "PORT" else 0

    def requests(self):
        if not os.path.exists(self.record):
            return b""
        with open(self.record, "rb") as f:
            return f.read()

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
