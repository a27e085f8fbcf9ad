#!/usr/bin/env python3
"""Load figures of the reference server, on this machine's loopback interface only.

  python3 bench/server_figures.py [build/release] [--devices 200] [--syncs 5] [--skip-postgres]

Publishes a load application (20 bundle files, an upload-only table "readings" and a table
"items" of 10,000 rows) into a fresh SQLite store and a fresh PostgreSQL cluster (started in a
temporary folder, as nobody when run as root, and stopped at the end), starts lumo-server and
runs lumo-load:
- incremental: N devices at once, each sync = logon, changes, 10 uploaded rows, a file list
  without changes, logoff; syncs per second and p50/p99 of one sync;
- first: one device's full sync of the 20 files and the 10,000 rows (median of 5).
PostgreSQL is measured with one and with two server processes over the same database (the
request threads, --threads in all, shared out between them).
Needs the Release targets lumo-server and lumo-load.
"""
import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

PG_BIN = "/usr/lib/postgresql/15/bin"


def write_app(folder):
    os.makedirs(os.path.join(folder, "files"))
    for i in range(20):
        lines = ["<TITLE VALUE='Page %d'>" % i]
        lines += ["  Line %d of page %d: %s" % (n, i, "abcdefghij"[n % 10] * (n % 40)) for n in range(120)]
        with open(os.path.join(folder, "files", "page%02d.htm" % i), "w") as f:
            f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "tables.ini"), "w") as f:
        f.write("[readings]\ncolumns = id varchar(40), value int, taken varchar(8)\nkey = id\ndownload = none\n"
                "local = sent int\nupload = select id, value, taken from readings where sent = 0\n"
                "ack = update readings set sent = null where id in (%keys)\n\n"
                "[items]\ncolumns = code varchar(12), name varchar(60), price varchar(10)\nkey = code\n")
    items = os.path.join(folder, "..", "items.txt")
    with open(items, "w") as f:
        for i in range(10000):
            f.write("I%06d\tItem number %d of the catalogue\t%d.%02d\n" % (i, i, i % 97, i % 100))
    return items


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def prepare_store(server, store, app_folder, items, kdf):
    run([server, "adduser", *store, "load", "load", "--password", "load-pw", *kdf])
    run([server, "publish", *store, "load", app_folder])
    run([server, "import", *store, "load", "items", items])


def start_server(server, store, threads):
    process = subprocess.Popen([server, *store, "--port", "0", "--quiet", "--threads", str(threads)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("PORT "):
        process.kill()
        raise SystemExit("lumo-server did not start: " + process.stderr.read())
    return process, int(line.split()[1])


def stop(processes):
    for p in processes:
        p.terminate()
    for p in processes:
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()


def load(tool, mode, ports, extra):
    result = subprocess.run([tool, mode, "--ports", ",".join(map(str, ports)), "--app", "load", "--user", "load",
                             "--password", "load-pw", *extra], capture_output=True, text=True, timeout=900)
    text = (result.stdout + result.stderr).strip()
    return text if result.returncode == 0 else "FAILED: " + text


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_cluster(folder):
    runner = ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []
    os.chmod(folder, 0o777)
    data = os.path.join(folder, "pgdata")
    port = free_port()
    run(runner + [PG_BIN + "/initdb", "-A", "trust", "-U", "lumo", "-D", data])
    options = ("-c listen_addresses=127.0.0.1 -c unix_socket_directories=%s -c max_connections=300 -p %d"
               % (folder, port))
    run(runner + [PG_BIN + "/pg_ctl", "-D", data, "-o", options, "-l", os.path.join(folder, "pg.log"), "-w", "start"])
    run([PG_BIN + "/psql", "-h", "127.0.0.1", "-p", str(port), "-U", "lumo", "-d", "postgres", "-c",
         "create database lumo"])
    return runner, data, port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default="build/release")
    parser.add_argument("--devices", type=int, default=200)
    parser.add_argument("--syncs", type=int, default=5)
    parser.add_argument("--threads", type=int, default=32)
    parser.add_argument("--skip-postgres", action="store_true")
    parser.add_argument("--kdf", default="", help="Argon2id cost for the load user, e.g. '1,8' (passes, MiB)")
    args = parser.parse_args()
    server = os.path.abspath(os.path.join(args.build, "tools/lumo-server/lumo-server"))
    tool = os.path.abspath(os.path.join(args.build, "tools/lumo-load/lumo-load"))
    for path in (server, tool):
        if not os.path.exists(path):
            raise SystemExit("missing " + path + " (build the Release targets lumo-server and lumo-load)")
    kdf = []
    if args.kdf:
        ops, mib = args.kdf.split(",")
        kdf = ["--kdf-ops", ops, "--kdf-memory", mib]
    incremental = ["--devices", str(args.devices), "--syncs", str(args.syncs), "--rows", "10"]
    folder = tempfile.mkdtemp(prefix="lumo-figures-")
    results = []
    cluster = None
    try:
        app = os.path.join(folder, "app")
        items = write_app(app)

        store = ["--data", os.path.join(folder, "sqlite")]
        prepare_store(server, store, app, items, kdf)
        process, port = start_server(server, store, args.threads)
        try:
            results.append(("SQLite, 1 process", load(tool, "incremental", [port], incremental),
                            load(tool, "first", [port], ["--repeat", "5"])))
        finally:
            stop([process])

        if not args.skip_postgres and os.path.exists(PG_BIN + "/initdb"):
            cluster = start_cluster(folder)
            store = ["--store", "host=127.0.0.1 port=%d user=lumo dbname=lumo" % cluster[2]]
            prepare_store(server, store, app, items, kdf)
            for count in (1, 2):
                # The same number of request threads in all, spread over the processes.
                started = [start_server(server, store, args.threads // count) for _ in range(count)]
                try:
                    ports = [p for _, p in started]
                    results.append(("PostgreSQL, %d process%s" % (count, "es" if count > 1 else ""),
                                    load(tool, "incremental", ports, incremental),
                                    load(tool, "first", ports[:1], ["--repeat", "5"])))
                finally:
                    stop([p for p, _ in started])
    finally:
        if cluster:
            subprocess.run(cluster[0] + [PG_BIN + "/pg_ctl", "-D", cluster[1], "-m", "fast", "stop"],
                           capture_output=True)
        shutil.rmtree(folder, ignore_errors=True)
    print("machine: %d cores" % os.cpu_count())
    for name, incremental_text, first_text in results:
        print("%-24s incremental: %s" % (name, incremental_text))
        print("%-24s %s" % ("", first_text))


if __name__ == "__main__":
    main()
