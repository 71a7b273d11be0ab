#!/usr/bin/env python3
"""Start-up, opening and memory of the real editor against a bare WebKitGTK
window, in one run under one virtual X server.

  peer      zvx_bare_webview: a GTK window with one web view loading one
            small page from a custom scheme (the way the editor loads its
            page), ready when the page's script has run
  empty     zentrivox with no file, ready at the page's ready mark
  sections  zentrivox opening a 500-section document
  images    zentrivox opening a 50 MB document with embedded images

Each round runs every case once, in turn, so that a slow moment of the
machine hits all of them; the order turns from round to round. Times are from the process start to the ready
line in the shell's trace; CPU is the user and system time of the program
and its web processes up to then (steadier than wall time on a busy
machine). Memory is the PSS of the program and its web processes after
three seconds at rest. The editor's ready line carries its page's phase
marks (ms on the page clock), printed as medians, and the page clock's
origin, which splits the empty start into the time before the page's
navigation (the program, GTK, WebKit and the web process starting) and the
page's own work up to ready.

Then 1,000 sequential page->native round trips (webkit_probe: the editor's
page interface and router) against as many bare WebKitGTK messages with a
reply (zvx_bare_webview --roundtrip).

  bench/shell/startup.py [BUILD_DIR=build] [ROUNDS=7] [OTHER_BUILD]

With OTHER_BUILD (say, a copy of build/bin's parent from before a change),
its editor runs the empty, 500-section and 50 MB cases in the same rounds,
for a before/after comparison.
"""
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1400x1000x24", "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        display += chunk
    os.close(r)
    return proc, ":" + display.decode().strip()


def session_pids(sid):
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if int(fields[3]) == sid:  # session id
                out.append(int(name))
        except (OSError, IndexError, ValueError):
            pass
    return out


def cpu_seconds(pids):
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total / tick


def pss_mib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


def run_case(cmd, marker, env, timeout=120):
    work = tempfile.mkdtemp()
    trace = os.path.join(work, "trace")
    e = dict(env, APPDATA=os.path.join(work, "app"), XDG_DATA_HOME=os.path.join(work, "data"), XDG_CONFIG_HOME=os.path.join(work, "config"), ZVX_TRACE=trace)
    t0 = time.monotonic()
    launched = time.time() * 1000
    proc = subprocess.Popen(cmd, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    line = None
    while time.monotonic() - t0 < timeout:
        try:
            with open(trace) as f:
                for l in f:
                    if marker in l:
                        line = l
                        break
        except OSError:
            pass
        if line:
            break
        time.sleep(0.005)
    wall = time.monotonic() - t0
    pids = session_pids(proc.pid)
    cpu = cpu_seconds(pids)
    time.sleep(3)
    pss = pss_mib(session_pids(proc.pid))
    os.killpg(proc.pid, signal.SIGKILL)
    proc.wait()
    subprocess.run(["rm", "-rf", work])
    if not line:
        raise SystemExit(f"{cmd[0]}: no '{marker}' within {timeout} s")
    phases = {}
    if "{" in line:
        phases = json.loads(line[line.index("{"):])
    # The page clock starts with the navigation: what came before it is the
    # program's own start and the web process's.
    before_page = phases["origin"] - launched if "origin" in phases else None
    return {"wall": wall * 1000, "cpu": cpu * 1000, "pss": pss, "phases": phases, "before_page": before_page}


def med(rows, key):
    return statistics.median(r[key] for r in rows)


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    other = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    bindir = os.path.join(build, "bin")
    docs = tempfile.mkdtemp()
    subprocess.run(["node", os.path.join(HERE, "make-docs.mjs"), docs, build], check=True)
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11")
    env.pop("WAYLAND_DISPLAY", None)
    editor = os.path.join(bindir, "zentrivox")
    cases = {
        "peer": ([os.path.join(bindir, "zvx_bare_webview")], "bare-ready"),
        "empty": ([editor], "page-ready"),
        "sections": ([editor, os.path.join(docs, "sections500.html")], "page-ready"),
        "images": ([editor, os.path.join(docs, "images50mb.html")], "page-ready"),
    }
    if other:
        other_editor = os.path.join(other, "bin", "zentrivox")
        cases["other-empty"] = ([other_editor], "page-ready")
        cases["other-sections"] = ([other_editor, os.path.join(docs, "sections500.html")], "page-ready")
        cases["other-images"] = ([other_editor, os.path.join(docs, "images50mb.html")], "page-ready")
    results = {k: [] for k in cases}
    try:
        names = list(cases)
        for r in range(rounds):
            # The order turns each round: the case run right after another
            # program's start is slowed by what that one left behind (its
            # web processes ending, caches), and no case may always be it.
            shift = r % len(names)
            for name in names[shift:] + names[:shift]:
                cmd, marker = cases[name]
                results[name].append(run_case(cmd, marker, env))
        probe, bare_probe = [], []
        for _ in range(3):
            for cmd, into in (([os.path.join(bindir, "webkit_probe"), "roundtrip", "1000"], probe),
                              ([os.path.join(bindir, "zvx_bare_webview"), "--roundtrip", "1000"], bare_probe)):
                out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=120).stdout
                for tok in out.split():
                    if tok.startswith("ms="):
                        into.append(float(tok[3:]) / 1000)
    finally:
        xvfb.terminate()
        subprocess.run(["rm", "-rf", docs])

    print(f"{rounds} rounds, medians; load average {os.getloadavg()[0]:.1f} at the end")
    print(f"{'case':10} {'ready ms':>9} {'cpu ms':>8} {'PSS MiB':>8}")
    for name, rows in results.items():
        print(f"{name:10} {med(rows, 'wall'):9.0f} {med(rows, 'cpu'):8.0f} {med(rows, 'pss'):8.0f}")
    peer, empty = results["peer"], results["empty"]
    print(f"empty start / peer: wall {med(empty, 'wall') / med(peer, 'wall'):.2f}, cpu {med(empty, 'cpu') / med(peer, 'cpu'):.2f}"
          "  (goal: wall <= 1.5)")
    before = med(empty, "before_page")
    print(f"  launch to the page's navigation: {before:.0f} ms, then the page to ready: "
          f"{med(empty, 'wall') - before:.0f} ms (at 1.5x the peer, the page would have "
          f"{1.5 * med(peer, 'wall') - before:.0f} ms)")
    print(f"500 sections - empty: {med(results['sections'], 'wall') - med(empty, 'wall'):.0f} ms (goal <= 1500)")
    print(f"50 MB with images, launch to ready: {med(results['images'], 'wall'):.0f} ms (goal <= 3000)")
    if other:
        print(f"  the other build: {med(results['other-images'], 'wall'):.0f} ms; this one / other "
              f"{med(results['images'], 'wall') / med(results['other-images'], 'wall'):.2f}")
    print(f"PSS at rest: empty {med(empty, 'pss'):.0f} MiB (goal <= 300), 500 sections {med(results['sections'], 'pss'):.0f} MiB (goal <= 380)")
    if probe and bare_probe:
        print(f"round trip: {statistics.median(probe):.3f} ms each, bare WebKitGTK message with reply "
              f"{statistics.median(bare_probe):.3f} ms, ratio {statistics.median(probe) / statistics.median(bare_probe):.2f}"
              f" (medians of {len(probe)} x 1000; goal <= 0.6 ms)")
    order = ("scripts", "start", "libraries", "open-text", "open-parsed", "open-read", "open-shown", "document",
             "ready", "now")
    keys = [k for k in order if k in empty[0]["phases"]]
    print("page phases (ms on the page clock, medians): " + ", ".join(
        f"{k} {statistics.median(r['phases'].get(k, 0) for r in empty):.0f}" for k in keys))
    for name in [n for n in ("sections", "images", "other-empty", "other-sections", "other-images") if n in results]:
        rows = results[name]
        keys = [k for k in order if k in rows[0]["phases"]]
        print(f"  {name}: " + ", ".join(f"{k} {statistics.median(r['phases'].get(k, 0) for r in rows):.0f}" for k in keys))


if __name__ == "__main__":
    main()
