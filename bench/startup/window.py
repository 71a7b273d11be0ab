#!/usr/bin/env python3
"""Launch to ready of an empty editor window against two peers, in one run
under one virtual X server.

  editor    zentrivox with no file, ready at the page's ready mark (the
            shell's "page-ready" trace line, written when the start-up
            sequence has ended: document built, recovery offer answered)
  bare      zvx_bare_webview (bench/shell): the project's bare WebKitGTK
            window, one web view loading one small page from a custom
            scheme, ready when the page's script has run
  minimal   zvx_minimal_window (this folder): a GTK + WebKitGTK window
            written apart from the project, the libraries' defaults, one
            page loaded as HTML text, ready when its script has run

Each round runs every case once, in an order that turns with the round, so
that a slow moment of the machine hits all of them alike. Times are wall
milliseconds from the launch to the ready line; CPU is the user and system
time of the program and its web processes up to then.

Where the editor's time goes: the native side's marks (the shell's
"startup NAME EPOCH_MS" trace lines: main entered, configuration built,
the window module and the GUI libraries loaded ("module"), GTK initialised
and the web context made ("gtk"), the main web view made and its page's
load asked, which starts the web process ("load-asked"), the main window
built around it ("window"), the set-up step done: menu,
file-drop window, placement, shown ("setup"), the web process started on
the page's load ("load-started", "load-committed"), the page asked of
the shell ("page-asked", the bare window's too), the page's clock origin
("navigation")) and the page's marks on its own clock (the first
script running ("scripts-begin": the page and its joined script fetched
and compiled), the scripts evaluated (domInteractive, "scripts"), the
start-up sequence's start, the libraries loaded, the toolbar wired,
the new document's frame written, styled and laid out with the style
library ("frame-built"), the editor attached to it ("editor-attached"),
the new document built, the document step done, ready; after ready, not
counted: the first frame drawn ("drawn") and the part editors' and
importers' script run ("later-scripts")).

Each case keeps its app-data folder across its starts (a user's usual
start); the first start of each, the first run, is not counted.

  bench/startup/window.py [BUILD_DIR=build] [ROUNDS=11] [OTHER_BUILD]

With OTHER_BUILD (a copy of a build folder from before a change, holding at
least bin/zentrivox, bin/zvx-gtk-shell.so and bin/webext), its editor runs
in the same rounds, for a before/after comparison.
"""
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The virtual X server and the process accounting of the shell benchmark.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "shell"))
from startup import start_xvfb, session_pids, cpu_seconds  # noqa: E402

GOALS = {"bare": 1.3, "minimal": 1.4}
PAGE_GOAL_MS = 200


def run_case(cmd, marker, env, home, timeout=120):
    work = tempfile.mkdtemp()
    trace = os.path.join(work, "trace")
    e = dict(env, APPDATA=os.path.join(home, "app"), XDG_DATA_HOME=os.path.join(home, "data"), ZVX_TRACE=trace)
    launched = time.time() * 1000
    t0 = time.monotonic()
    proc = subprocess.Popen(cmd, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    lines, ready = [], None
    while time.monotonic() - t0 < timeout:
        try:
            with open(trace) as f:
                lines = f.read().splitlines()
        except OSError:
            lines = []
        ready = next((l for l in lines if marker in l), None)
        if ready:
            break
        time.sleep(0.002)
    wall = (time.monotonic() - t0) * 1000
    cpu = cpu_seconds(session_pids(proc.pid)) * 1000
    # The editor's marks after ready (the first frame drawn, the part
    # editors' and importers' script run) come on a later line; waited for
    # a while (a build from before has none), not counted.
    after, settled = None, time.monotonic() + 3
    while ready and "page-ready" in ready and time.monotonic() < settled:
        try:
            with open(trace) as f:
                after = next((l for l in f.read().splitlines() if "page-all-scripts" in l), None)
        except OSError:
            after = None
        if after:
            break
        time.sleep(0.005)
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    subprocess.run(["rm", "-rf", work])
    if not ready:
        raise SystemExit(f"{cmd[0]}: no '{marker}' within {timeout} s")
    row = {"wall": wall, "cpu": cpu, "native": {}, "page": {}}
    for l in lines:
        parts = l.split()
        if len(parts) == 3 and parts[0] == "startup":
            row["native"][parts[1]] = float(parts[2]) - launched
    if "{" in ready:
        page = json.loads(ready[ready.index("{"):])
        origin = page.pop("origin", None)
        if origin is not None:
            row["native"]["navigation"] = origin - launched
        page.pop("now", None)
        if after and "{" in after:
            later = json.loads(after[after.index("{"):])
            for k in ("drawn", "later-scripts"):
                if k in later:
                    page[k] = later[k]
        row["page"] = page
    return row


def spread(values):
    values = sorted(values)
    if len(values) < 4:
        return values[0], values[-1]
    q = statistics.quantiles(values, n=4)
    return q[0], q[2]


def describe(values):
    lo, hi = spread(values)
    return f"{statistics.median(values):7.0f} {lo:6.0f}-{hi:<6.0f}"


def print_marks(rows, side, order, clock):
    """Prints the medians of the marks every row has, in order, each with its step; returns those marks."""
    present = [k for k in order if all(k in r[side] for r in rows)]
    prev = 0.0
    for k in present:
        m = statistics.median(r[side][k] for r in rows)
        print(f"  {side:6} {k:15} {m:6.0f}  (+{m - prev:.0f}){clock}")
        prev = m
    return present


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    other = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    bindir = os.path.join(build, "bin")
    cases = {
        "editor": ([os.path.join(bindir, "zentrivox")], "page-ready"),
        "bare": ([os.path.join(bindir, "zvx_bare_webview")], "bare-ready"),
        "minimal": ([os.path.join(bindir, "zvx_minimal_window")], "minimal-ready"),
    }
    if other:
        cases["before"] = ([os.path.join(other, "bin", "zentrivox")], "page-ready")
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11")
    env.pop("WAYLAND_DISPLAY", None)
    results = {k: [] for k in cases}
    loads = [os.getloadavg()[0]]
    names = list(cases)
    # Each case keeps its app-data and data folders across its starts, as a
    # user's do: the uncounted first start below is the first run (the
    # file-manager verb registered, the state files made), the counted ones
    # are the usual start of someone who has used the program before.
    homes = {name: tempfile.mkdtemp() for name in names}
    try:
        # One start of each first, not counted: the first start after a build
        # reads the files from disk.
        for name in names:
            run_case(cases[name][0], cases[name][1], env, homes[name])
        for r in range(rounds):
            turn = names[r % len(names):] + names[:r % len(names)]
            for name in turn:
                results[name].append(run_case(cases[name][0], cases[name][1], env, homes[name]))
            loads.append(os.getloadavg()[0])
    finally:
        xvfb.terminate()
        for home in homes.values():
            subprocess.run(["rm", "-rf", home])

    print(f"{rounds} rounds; load average {min(loads):.1f}-{max(loads):.1f} during the run, "
          f"{os.cpu_count()} cores")
    print(f"{'case':8} {'ready ms':>7} {'quartiles':>13} {'cpu ms':>7}")
    for name, rows in results.items():
        print(f"{name:8} {describe([r['wall'] for r in rows])} {statistics.median(r['cpu'] for r in rows):7.0f}")
    editor = statistics.median(r["wall"] for r in results["editor"])
    for peer, goal in GOALS.items():
        p = statistics.median(r["wall"] for r in results[peer])
        # The ratio of each round's pair, too: the rounds share their moment of load.
        per_round = [a["wall"] / b["wall"] for a, b in zip(results["editor"], results[peer])]
        lo, hi = spread(per_round)
        verdict = "holds" if editor / p <= goal else "misses"
        print(f"editor / {peer:7}: {editor / p:.2f} (per round {statistics.median(per_round):.2f}, "
              f"quartiles {lo:.2f}-{hi:.2f}); goal <= {goal}: {verdict}")
    if other:
        b = statistics.median(r["wall"] for r in results["before"])
        print(f"editor / before : {editor / b:.2f}")

    for name in [n for n in ("editor", "before", "bare") if n in results]:
        rows = results[name]
        print(f"\nwhere the {name}'s start goes (medians, ms after the launch):")
        print_marks(rows, "native", ("main", "config", "module", "gtk", "load-asked", "window", "setup",
                                     "load-started", "load-committed", "page-asked", "navigation"), "")
        present = print_marks(rows, "page", ("scripts-begin", "scripts", "start", "libraries", "toolbar",
                                             "frame-built", "editor-attached", "new-document", "document",
                                             "ready", "drawn", "later-scripts"), " on the page clock")
        if "ready" in present:
            ready = statistics.median(r["page"]["ready"] for r in rows)
            verdict = "holds" if ready <= PAGE_GOAL_MS else "misses"
            print(f"  the page from navigation to ready: {ready:.0f} ms; goal <= {PAGE_GOAL_MS}: {verdict}")


if __name__ == "__main__":
    main()
