#!/usr/bin/env python3
"""Stand-in server for the runtime's tests and demos.

A small HTTP/1.0 server on 127.0.0.1 only. It answers each request with the first matching
scripted reply of a replies file, else with a file of a page folder, else with "404 Not Found",
and appends the raw bytes of every request to a record file. One request per connection; the
connection is closed after the reply.

Command line:
  standin_server.py [--root FOLDER] [--port PORT] [--replies FILE] [--record FILE]
                    [--exit-on-eof] [--read-timeout SECONDS]

  --root FOLDER     pages: the request path (query and any "http://host" prefix removed) names a
                    file under FOLDER; ".." is refused
  --port PORT       port to listen on; 0 (the default) picks a free one. The chosen port is printed
                    as the first line of standard output: "PORT <number>"
  --replies FILE    JSON list of scripted replies (below)
  --record FILE     every request is appended as a line "#<sequence> <length>\\n", then its raw
                    bytes, then "\\n"
  --exit-on-eof     stop when standard input reaches its end (a test keeps a pipe open and the
                    server goes away with it, even when the test dies)
  --read-timeout S  give up reading a request after S seconds of silence (default 10)

Scripted replies: a JSON list of objects, tried in order; the first whose "match" text occurs in
the raw request (request line, headers or body; absent or "" matches every request) and whose
"times" is not used up answers. Fields:
  "match": text          substring of the request to answer
  "match_all": [texts]   substrings that must all occur as well
  "times": n             answer at most n requests, then the entry is skipped
  "reply": text          the raw reply bytes (each character 0-255 is one byte), sent as they are
  "reply_file": path     the raw reply bytes from a file (relative to the replies file)
  "status", "headers", "body", "body_file", "body_repeat", "no_length", "length":
                         a composed reply: "HTTP/1.0 <status>\\r\\n", each header line, then
                         "Content-Length: <n>" unless no_length is true, an empty line and the
                         body (the text, or the bytes of body_file relative to the replies file)
                         repeated body_repeat times (default status "200 OK"); "length" states
                         another Content-Length than the body's (a lying server)
  "file_list": [[name, stamp], ...]
                         the body is a synchronisation file list: the pairs whose stamp differs
                         from the one the client's "A=FL" request holds for that name
  "stall": seconds       wait before answering; "forever" never answers and holds the connection
                         until the client leaves
  "split": n, "split_delay": seconds
                         send the reply in pieces of n bytes with a pause between them
  "cut": n               send only the first n bytes of the reply
  "reset": true          end the connection with a reset instead of an orderly close
  "forever": text        after the reply, send text again and again (every "forever_delay"
                         seconds, default none) until the client leaves; "" holds the connection
                         open without sending
"""
import argparse
import json
import os
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse


def to_bytes(text):
    return text.encode("latin-1")


class Script:
    """The scripted replies and the record file, shared by all connection threads."""

    def __init__(self, replies_path, record_path, root):
        self.lock = threading.Lock()
        self.entries = []
        self.base = os.getcwd()
        if replies_path:
            self.base = os.path.dirname(os.path.abspath(replies_path))
            with open(replies_path, encoding="utf-8") as f:
                self.entries = json.load(f)
        self.record_path = record_path
        self.root = root
        self.sequence = 0

    def record(self, raw):
        if not self.record_path:
            return
        with self.lock:
            self.sequence += 1
            with open(self.record_path, "ab") as f:
                f.write(b"#%d %d\n" % (self.sequence, len(raw)))
                f.write(raw)
                f.write(b"\n")

    def choose(self, raw):
        text = raw.decode("latin-1")
        with self.lock:
            for entry in self.entries:
                if entry.get("match", "") not in text:
                    continue
                if any(part not in text for part in entry.get("match_all", [])):
                    continue
                times = entry.get("times")
                if times is not None:
                    if times <= 0:
                        continue
                    entry["times"] = times - 1
                return entry
        return None

    def compose(self, entry, raw=b""):
        if "reply" in entry:
            return to_bytes(entry["reply"])
        if "reply_file" in entry:
            with open(os.path.join(self.base, entry["reply_file"]), "rb") as f:
                return f.read()
        if "file_list" in entry:
            body = file_list_reply(entry["file_list"], raw)
        elif "body_file" in entry:
            with open(os.path.join(self.base, entry["body_file"]), "rb") as f:
                body = f.read()
        else:
            body = to_bytes(entry.get("body", ""))
        body = body * int(entry.get("body_repeat", 1))
        head = "HTTP/1.0 %s\r\n" % entry.get("status", "200 OK")
        for line in entry.get("headers", []):
            head += line + "\r\n"
        if not entry.get("no_length"):
            head += "Content-Length: %d\r\n" % int(entry.get("length", len(body)))
        return to_bytes(head + "\r\n") + body

    def page(self, raw):
        """A reply from the page folder for the request's path, or 404."""
        line = raw.split(b"\r\n", 1)[0].decode("latin-1")
        parts = line.split(" ")
        target = parts[1] if len(parts) >= 2 else "/"
        if target.startswith("http://"):
            slash = target.find("/", 7)
            target = target[slash:] if slash >= 0 else "/"
        target = target.split("?", 1)[0].split("#", 1)[0]
        relative = urllib.parse.unquote(target).lstrip("/")
        names = [n for n in relative.split("/") if n]
        if self.root and names and ".." not in names:
            path = os.path.join(self.root, *names)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    body = f.read()
                return (b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n"
                        % len(body)) + body
        body = b"Not Found"
        return b"HTTP/1.0 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def file_list_reply(files, raw):
    """The file-list reply for a client's "A=FL&D=" request: every [name, stamp] of files whose
    stamp differs from the one the client sent for that name ("stamp,name" lines, form-escaped
    and ended by "%0D%0A"; tables send their last-update mark the same way)."""
    body = raw.partition(b"\r\n\r\n")[2].decode("latin-1")
    held = {}
    if body.startswith("A=FL&D="):
        for line in body[len("A=FL&D="):].split("%0D%0A"):
            stamp, _, name = line.partition(",")
            name = urllib.parse.unquote_plus(name.replace("%43", "%2B"))
            held[name.lower()] = urllib.parse.unquote_plus(stamp.replace("%43", "%2B"))
    out = ""
    for name, stamp in files:
        if held.get(name.lower()) != str(stamp):
            out += "%s;%s;" % (name, stamp)
    return to_bytes(out)


def read_request(conn, timeout):
    """The raw bytes of one request: the header up to its empty line and Content-Length body bytes."""
    conn.settimeout(timeout)
    data = b""
    try:
        while b"\r\n\r\n" not in data:
            piece = conn.recv(65536)
            if not piece:
                return data
            data += piece
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for header in head.split(b"\r\n")[1:]:
            name, _, value = header.partition(b":")
            if name.strip().lower() == b"content-length":
                try:
                    length = int(value.strip())
                except ValueError:
                    length = 0
        multipart = b"multipart/form-data" in head
        # A multipart body runs past its Content-Length by the final CR LF of the closing
        # boundary: keep reading until that boundary is in.
        while len(body) < length or (multipart and not body.endswith(b"--\r\n\r\n")):
            piece = conn.recv(65536)
            if not piece:
                break
            body += piece
            data += piece
    except (socket.timeout, OSError):
        pass
    return data


def send_forever(conn, piece, delay):
    """Sends piece repeatedly (or nothing, when it is empty) until the client closes."""
    if not piece:
        while conn.recv(4096):
            pass
        return
    block = piece * max(1, 16384 // len(piece)) if delay == 0 else piece
    while True:
        conn.sendall(block)
        if delay:
            time.sleep(delay)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        script = self.server.script
        conn = self.request
        raw = read_request(conn, self.server.read_timeout)
        script.record(raw)
        entry = script.choose(raw)
        reply = script.compose(entry, raw) if entry else script.page(raw)
        entry = entry or {}
        conn.settimeout(None)
        try:
            stall = entry.get("stall")
            if stall == "forever":
                while conn.recv(4096):
                    pass
                return
            if stall:
                time.sleep(float(stall))
            if "cut" in entry:
                reply = reply[: int(entry["cut"])]
            split = int(entry.get("split", 0))
            if split > 0:
                for i in range(0, len(reply), split):
                    conn.sendall(reply[i : i + split])
                    time.sleep(float(entry.get("split_delay", 0.02)))
            else:
                conn.sendall(reply)
            if "forever" in entry:
                send_forever(conn, to_bytes(entry["forever"]), float(entry.get("forever_delay", 0)))
                return
            if entry.get("reset"):
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description="Stand-in HTTP/1.0 server on 127.0.0.1 for tests.")
    parser.add_argument("--root", default=None)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--replies", default=None)
    parser.add_argument("--record", default=None)
    parser.add_argument("--exit-on-eof", action="store_true")
    parser.add_argument("--read-timeout", type=float, default=10.0)
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.script = Script(args.replies, args.record, args.root)
    server.read_timeout = args.read_timeout
    print("PORT %d" % server.server_address[1], flush=True)
    if args.exit_on_eof:
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            while sys.stdin.buffer.read(4096):
                pass
        except OSError:
            pass
        server.shutdown()
    else:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    server.server_close()


if __name__ == "__main__":
    main()
