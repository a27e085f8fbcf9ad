"""lumo-script end to end: every case script encoded (plain and scrambled), run from its stored
form, gives the same output as the plain script, and decodes back to a script that runs the same.
Usage: script_tool_test.py LUMO_SCRIPT CASES_DIR WORK_DIR"""
import os
import subprocess
import sys

tool, cases, work = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(work, exist_ok=True)
failures = 0


def run(*args):
    r = subprocess.run([tool] + list(args), capture_output=True, text=True, errors="replace")
    return r.returncode, r.stdout


for name in sorted(os.listdir(cases)):
    if not name.endswith(".bas"):
        continue
    plain = os.path.join(cases, name)
    expected = run("run", plain)
    for scramble in ([], ["--scramble"]):
        stored = os.path.join(work, name + (".scr" if scramble else ".lbs"))
        code, _ = run("encode", *scramble, plain, stored)
        if code != 0:
            print("FAIL encode %s %s" % (name, scramble))
            failures += 1
            continue
        if run("run", stored) != expected:
            print("FAIL stored run differs: %s %s" % (name, scramble))
            failures += 1
        decoded = stored + ".bas"
        if run("decode", stored, decoded)[0] != 0 or run("run", decoded) != expected:
            print("FAIL decoded run differs: %s %s" % (name, scramble))
            failures += 1
print("%d failures" % failures)
sys.exit(1 if failures else 0)
