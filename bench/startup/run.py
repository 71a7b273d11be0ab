#!/usr/bin/env python3
"""Start-up of the headless entry points, with no work to do.

  zentrivox --eps-selftest --out DIR   the toolbox's EPS self-test, no input
  zentrivox --bg-selftest              the background self-test, no input
  zvx-invoke app_version {}          one command through the real router

Each runs ROUNDS times, alternating with Ghostscript's own start
(`gs -q -dNODISPLAY -c quit`, the interpreter peer of the EPS benchmarks)
and `/bin/true` (the cost of any process); prints the medians, the shared
objects each executable loads, and each start against gs.

  bench/startup/run.py [BUILD_DIR] [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd, env, cwd):
    t = time.monotonic()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env, cwd=cwd)
    return time.monotonic() - t


def shared_objects(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True).stdout
    return sum(1 for line in out.splitlines() if "=>" in line or line.strip().startswith("/"))


def main():
    # Absolute: the commands run from a scratch folder, where the default
    # relative "build" would name nothing.
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    editor = os.path.join(build, "bin", "zentrivox")
    invoke = os.path.join(build, "bin", "zvx-invoke")
    work = tempfile.mkdtemp()
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env["APPDATA"] = work
    cases = {
        "zentrivox --eps-selftest": [editor, "--eps-selftest", "--out", os.path.join(work, "out")],
        "zentrivox --bg-selftest": [editor, "--bg-selftest"],
        "zvx-invoke app_version": [invoke, "app_version", "{}"],
        "gs -c quit": ["gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", "-c", "quit"],
        "/bin/true": ["/bin/true"],
    }
    times = {name: [] for name in cases}
    for _ in range(rounds):
        for name, cmd in cases.items():
            # In the scratch folder: the background self-test without operands
            # writes its report to ".txt" in the working folder.
            times[name].append(run(cmd, env, work))
    gs = statistics.median(times["gs -c quit"])
    print(f"{'start':<26} {'median ms':>9} {'/ gs':>6} {'shared objects':>15}")
    for name, cmd in cases.items():
        m = statistics.median(times[name])
        exe = cmd[0] if os.sep in cmd[0] else shutil.which(cmd[0])
        print(f"{name:<26} {m * 1000:9.1f} {m / gs:6.2f} {shared_objects(exe):>15}")
    shutil.rmtree(work)


if __name__ == "__main__":
    main()
