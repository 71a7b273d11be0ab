#!/usr/bin/env python3
"""Long and large documents in the real editor under one virtual X server.

  open      zentrivox FILE for a document of 100,000 paragraphs, one of a
            50,000-row table and one of 20,000 paragraphs: the time from
            the process start to the page's ready line, to the first frame
            drawn after it, and to the window's title naming the file; the
            time after ready until the program and its web processes are
            idle (under 5 % of a core for a second); their PSS at rest
  typing    in the 100,000-paragraph and the 50,000-row documents: a
            paragraph opened for typing with a double click, or, where the
            double click opens the table grid editor (a table's cell), a
            cell of the grid double-clicked; then 30 characters typed with
            real key events; the page's trace gives each key's time to the
            second frame after it ("typed in" says where). Goal: the 90th
            percentile within two frames (33 ms)
  save      Ctrl+S of a 1 MB document of paragraphs and of a 50 MB document
            with embedded images, from the key to the file replaced on
            disk, against `cp` of the same file in the same run, and `cp`
            followed by `sync` of the copy (the save writes its backup and
            the file durably) (goals: 1 MB <= 8 x, 50 MB <= 3 x cp and sync)
  bytes     write_bytes_file of 20 MiB from the page (webkit_probe, the
            editor's page and router in a real web view): the call's time
            and the UI process's peak memory above its start (goal: 3 x the
            payload)

  bench/longdocs/run.py [BUILD_DIR=build] [ROUNDS=1] [OTHER_BUILD] [--only=CASES] [--timeline]

CASES: a comma-separated choice of open (all three documents, or one by its
file's stem: para100k, rows50k, para20k), save and bytes; all without it. The save case also prints the save's steps
from the trace: the page's marks and the native side's long steps, in ms
after the key.

With --timeline, each opened document's first run also prints what was
busy while the idle wait ran (from the document drawn and titled until
the program was idle): every 100 ms step, in ms after ready, each process
(by name) that used 5 % of a core or more, with its share.

With OTHER_BUILD (a build from before a change, laid out as a repository:
OTHER/build/bin/zentrivox two folders below its root), its editor runs the
same cases in the same run.
"""
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import ctypes

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
from startup import start_xvfb, session_pids, cpu_seconds, pss_mib  # noqa: E402

FRAME_MS = 1000 / 60


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def window_of(pid, display, name):
    """The X window whose title names the file, or None."""
    out = subprocess.run(["xdotool", "search", "--name", name], capture_output=True, text=True,
                         env=dict(os.environ, DISPLAY=display)).stdout.split()
    return out[-1] if out else None


class KeyPress:
    """Real key events through the X server's test extension, from this process.

    `xdotool key ctrl+s` first starts a process and then waits half of its
    keystroke delay (12 ms by default) between the Ctrl and the S: a clock
    started before it counts both as the save's time. Here Ctrl goes down
    first, off the clock, and `press` sends the S and says when it went out.
    """

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
        self.xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def code(self, name):
        return self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))

    def send(self, name, down):
        self.xtst.XTestFakeKeyEvent(self.dpy, self.code(name), 1 if down else 0, 0)

    def press(self, key, modifier):
        """Holds the modifier, then presses the key: the time.time() ms at which the key went out."""
        self.send(modifier, True)
        self.x11.XSync(self.dpy, 0)
        time.sleep(0.05)
        self.send(key, True)
        self.x11.XFlush(self.dpy)
        at = time.time() * 1000
        self.send(key, False)
        self.send(modifier, False)
        self.x11.XSync(self.dpy, 0)
        return at

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class Editor:
    """One run of the editor on one file, with its trace."""

    def __init__(self, exe, path, env, display):
        self.work = tempfile.mkdtemp(prefix="zvx-long-")
        self.trace = os.path.join(self.work, "trace")
        self.env = dict(env, APPDATA=os.path.join(self.work, "app"), XDG_DATA_HOME=os.path.join(self.work, "data"), XDG_CONFIG_HOME=os.path.join(self.work, "config"), ZVX_TRACE=self.trace)
        self.display = display
        self.name = os.path.basename(path)
        self.t0 = time.monotonic()
        self.proc = subprocess.Popen([exe, path], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.marks = {}
        self.win = None
        self.answered_ms = None
        self.grid_ms = None  # from the double click on a cell to the grid editor open

    def since(self):
        return (time.monotonic() - self.t0) * 1000

    def wait_open(self, timeout=120):
        """Times to ready, drawn and title; None for what did not come."""
        while self.since() < timeout * 1000:
            t = read(self.trace)
            now = self.since()
            if "ready" not in self.marks and "page-ready" in t:
                self.marks["ready"] = now
            if "drawn" not in self.marks and "page-drawn" in t:
                self.marks["drawn"] = now
            if "title" not in self.marks:
                self.win = window_of(self.proc.pid, self.display, self.name)
                if self.win:
                    self.marks["title"] = now
            if all(k in self.marks for k in ("ready", "drawn", "title")):
                break
            time.sleep(0.02)
        return self.marks

    def wait_idle(self, timeout=300):
        """Ms after ready until a second at under 5 % of a core; None when it never is.

        The share is taken over the whole second, not per 100 ms step: the
        kernel counts CPU time in 10 ms ticks, so a single tick in a step
        would read as 10 % of a core and a short repaint (a toast fading
        out) would restart the count.

        Keeps in self.timeline, for every 100 ms step, the ms after ready and
        the processes that were busy in it: [(name, share of a core)].
        """
        start = self.since()
        ready = self.marks.get("ready", start)
        self.timeline = []
        per = {p: cpu_seconds([p]) for p in session_pids(self.proc.pid)}
        samples = [(self.since(), sum(per.values()))]  # (ms since start, CPU seconds)
        while self.since() - start < timeout * 1000:
            time.sleep(0.1)
            pids, t = session_pids(self.proc.pid), self.since()
            now = {p: cpu_seconds([p]) for p in pids}
            cpu = sum(now.values())
            span = max(1e-3, (t - samples[-1][0]) / 1000)
            self.timeline.append((t - ready, [(process_name(p), (c - per.get(p, c)) / span) for p, c in now.items()
                                              if (c - per.get(p, c)) / span >= 0.05]))
            per = now
            samples.append((t, cpu))
            # The latest sample at least a second back starts the window.
            back = [s for s in samples if t - s[0] >= 1000]
            if back:
                t0, cpu0 = back[-1]
                if (cpu - cpu0) / ((t - t0) / 1000) < 0.05:
                    return t0 - ready
        return None

    def pss(self):
        return pss_mib(session_pids(self.proc.pid))

    def xdo(self, *args):
        subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=self.display), check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def double_click(self, x, y):
        """Double-clicks at (x, y) of the window; what the page's trace says the click opened:
        "in-place", "grid-cell", "grid" or ""; None when the page said nothing."""
        clicks = read(self.trace).count("dblclick")
        self.xdo("mousemove", "--window", self.win, str(x), str(y))
        self.xdo("click", "--repeat", "2", "--delay", "80", "1")
        t0 = time.monotonic()
        # Opening the grid editor on a long table takes the page a while before it answers.
        while read(self.trace).count("dblclick") == clicks and time.monotonic() - t0 < 30:
            time.sleep(0.05)
        t = read(self.trace)
        if t.count("dblclick") == clicks:
            return None
        self.answered_ms = (time.monotonic() - t0) * 1000
        return t.split("dblclick")[-1].split("\n")[0].strip()

    def type_keys(self, x, y, count=30):
        """Double-clicks at (x, y) of the window (lower down, a line at a
        time, until the click opens text for typing in place, or opens the
        table grid editor: then on its grid, a line at a time, until a cell
        takes typing), types `count` letters; the latencies in ms of the
        keys typed in place or in the grid's cell, and which of the two."""
        self.xdo("windowfocus", "--sync", self.win)
        how = None
        for dy in range(0, 200, 12):
            opened = self.double_click(x, y + dy)
            if opened == "in-place":
                how = opened
                break
            if opened is None:
                break  # the click did not reach the document: a dialog the trace does not know is over it
            if opened == "grid":
                self.grid_ms = self.answered_ms
                # The grid editor is a dialog over the document: its cells
                # are double-clicked as a user would, from the top down.
                for gy in range(y - 200, y + 300, 14):
                    if self.double_click(x, gy) == "grid-cell":
                        how = "grid-cell"
                        break
                break
            self.xdo("key", "Escape")
        if how is None:
            return [], None
        before = read(self.trace).count("key-latency")
        time.sleep(0.5)
        self.xdo("key", "End")
        time.sleep(0.5)
        for _ in range(count):
            self.xdo("key", "a")
            time.sleep(0.12)
        # Every key's line, however late the page writes it.
        t0 = time.monotonic()
        while read(self.trace).count("key-latency") < before + count + 1 and time.monotonic() - t0 < 60:
            time.sleep(0.1)
        lines = re.findall(r"key-latency ([0-9.-]+)( in-place| grid-cell)?", read(self.trace))[before + 1:]  # the End key is not typing
        return [float(v) for v, typed in lines if typed], how

    def close(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.proc.wait()
        subprocess.run(["rm", "-rf", self.work])


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(len(v) * p))] if v else float("nan")


def fmt(v, unit="ms"):
    return "-" if v is None else f"{v:.0f} {unit}"


def open_case(exe, path, env, display, typing_at=None):
    ed = Editor(exe, path, env, display)
    try:
        marks = ed.wait_open()
        idle = ed.wait_idle() if "ready" in marks else None
        row = {"ready": marks.get("ready"), "drawn": marks.get("drawn"), "title": marks.get("title"), "idle": idle,
               "pss": ed.pss(), "timeline": getattr(ed, "timeline", [])}
        if typing_at and ed.win and idle is not None:
            row["keys"], row["typed"] = ed.type_keys(*typing_at)
            row["grid"] = ed.grid_ms
        return row
    finally:
        ed.close()


def save_steps(trace, key_ms):
    """The save's steps from the trace, as (ms after the key, what) in time order.

    The page marks its steps ("save-step NAME T"), the native side its long
    ones ("timing WHAT start=T ms=D"), both on the clock of time.time().
    """
    out = []
    for m in re.finditer(r"save-step (\S+) ([0-9.]+)", trace):
        out.append((float(m.group(2)) - key_ms, "page " + m.group(1)))
    for m in re.finditer(r"timing (.+?) start=([0-9.]+) ms=([0-9.]+)", trace):
        start = float(m.group(2)) - key_ms
        if start >= -1000:
            out.append((start, f"native {m.group(1)} ({float(m.group(3)):.0f} ms)"))
    return sorted(out)


def save_case(exe, path, env, display):
    """Ms from Ctrl+S to the file replaced on disk, and the save's steps."""
    ed = Editor(exe, path, env, display)
    try:
        marks = ed.wait_open()
        if not ed.win or "ready" not in marks or ed.wait_idle() is None:
            return None, []
        ino = os.stat(path).st_ino
        ed.xdo("windowfocus", "--sync", ed.win)
        time.sleep(0.3)
        keys = KeyPress(display)
        try:
            key_ms = keys.press("s", "Control_L")
        finally:
            keys.close()
        t0 = time.monotonic() - (time.time() * 1000 - key_ms) / 1000
        took = None
        while time.monotonic() - t0 < 60:
            try:
                if os.stat(path).st_ino != ino:
                    took = (time.monotonic() - t0) * 1000
                    break
            except FileNotFoundError:
                pass
            time.sleep(0.005)
        # The page's last mark follows the write's answer.
        while took is not None and time.monotonic() - t0 < 60 and "save-step written" not in read(ed.trace):
            time.sleep(0.02)
        return took, save_steps(read(ed.trace), key_ms)
    finally:
        ed.close()


def cp_ms(path, rounds=5, durable=False):
    """Median ms of `cp` of the file; with `durable`, of `cp` and then
    `sync` of the copy, which is what a save promises: the file on disk,
    not only in the page cache."""
    out = []
    for _ in range(rounds):
        target = path + ".cp"
        t0 = time.monotonic()
        subprocess.run(["cp", path, target], check=True)
        if durable:
            subprocess.run(["sync", target], check=True)
        out.append((time.monotonic() - t0) * 1000)
        os.remove(target)
    return statistics.median(out)


def bytes_case(bindir, env):
    if not os.path.exists(os.path.join(bindir, "webkit_probe")):
        return "no webkit_probe in that build"  # the rounds already measured still print
    out = subprocess.run([os.path.join(bindir, "webkit_probe"), "bytes", "20"], env=env, capture_output=True,
                         text=True, timeout=120).stdout
    return out.strip().replace("\n", "; ")


def main():
    timeline = "--timeline" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if not a.startswith("--only=") and a != "--timeline"]
    picked = [a[len("--only="):] for a in sys.argv[1:] if a.startswith("--only=")]
    only = set(picked[-1].split(",")) if picked else {"open", "save", "bytes"}
    build = os.path.abspath(args[0] if len(args) > 0 else "build")
    rounds = int(args[1]) if len(args) > 1 else 1
    other = os.path.abspath(args[2]) if len(args) > 2 else None
    # The other build as documented (a repository, its build two folders
    # up from the editor) or its build folder itself.
    if other and os.path.exists(os.path.join(other, "build", "bin", "zentrivox")):
        other = os.path.join(other, "build")
    documents = {"para100k", "rows50k", "para20k"}
    # A document's stem picks that document; "open" picks all three.
    wanted = lambda name: name in only or (name in documents and "open" in only)  # noqa: E731
    builds = [("this", build)] + ([("other", other)] if other else [])
    load_at_start = os.getloadavg()[0]
    docs = tempfile.mkdtemp(prefix="zvx-longdocs-")
    subprocess.run([sys.executable, os.path.join(HERE, "make_docs.py"), docs], check=True)
    if wanted("save"):
        subprocess.run(["node", os.path.join(HERE, "..", "shell", "make-docs.mjs"), docs, build], check=True,
                       stdout=subprocess.DEVNULL)
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11")
    env.pop("WAYLAND_DISPLAY", None)
    # Where a click lands on the document in a 1400 x 1000 window: a line
    # of the page below the toolbars.
    typing_at = (600, 420)
    cases = [c for c in [("para100k.html", True), ("rows50k.html", True), ("para20k.html", True)]
             if wanted(c[0].split(".")[0])]
    results = {}
    try:
        for r in range(rounds):
            # Builds take turns going first, so that neither always meets
            # the machine as the other left it.
            for label, b in (builds if r % 2 == 0 else builds[::-1]):
                exe = os.path.join(b, "bin", "zentrivox")
                for name, typing in cases:
                    results.setdefault((label, name), []).append(
                        open_case(exe, os.path.join(docs, name), env, display, typing_at if typing else None))
                if not wanted("save"):
                    continue
                for doc, key in (("para1mb.html", "save1mb"), ("images50mb.html", "save")):
                    target = os.path.join(docs, doc)
                    took, steps = save_case(exe, target, env, display)
                    results.setdefault((label, key), []).append(took)
                    results.setdefault((label, key + "-steps"), []).append(steps)
                    results.setdefault((label, key + "-cp"), []).append(cp_ms(target))
                    results.setdefault((label, key + "-cp-sync"), []).append(cp_ms(target, durable=True))
        byte_rows = {label: bytes_case(os.path.join(b, "bin"), env) for label, b in builds if wanted("bytes")}
    finally:
        xvfb.terminate()
        subprocess.run(["rm", "-rf", docs])

    print(f"{rounds} round(s); load average {load_at_start:.1f} at the start, {os.getloadavg()[0]:.1f} at the end")
    print(f"{'build':6} {'document':15} {'ready':>9} {'drawn':>9} {'title':>9} {'idle after':>10} {'PSS':>8}"
          f" {'keys p50':>9} {'p90':>7} {'p90/frame':>9}  typed in")
    for label, _ in builds:
        for name, _ in cases:
            if (label, name) not in results:
                continue
            rows = results[(label, name)]
            r = rows[len(rows) // 2]
            keys = [k for row in rows for k in row.get("keys", [])]
            p50, p90 = (pct(keys, 0.5), pct(keys, 0.9)) if keys else (None, None)
            print(f"{label:6} {name:15} {fmt(r['ready']):>9} {fmt(r['drawn']):>9} {fmt(r['title']):>9}"
                  f" {fmt(r['idle']):>10} {fmt(r['pss'], 'MiB'):>8} {fmt(p50):>9} {fmt(p90):>7}"
                  f" {('-' if p90 is None else f'{p90 / FRAME_MS:.1f}'):>9}  {r.get('typed') or '-'}")
    for label, _ in builds:
        for name, _ in cases:
            firsts = [row["keys"][0] for row in results.get((label, name), []) if row.get("keys")]
            if firsts:
                print(f"{label:6} {name}: the first key typed in took {statistics.median(firsts):.0f} ms (median of"
                      f" {len(firsts)}; goal <= 100 ms)")
    for label, _ in builds:
        for name, _ in cases:
            grids = [row["grid"] for row in results.get((label, name), []) if row.get("grid") is not None]
            if grids:
                print(f"{label:6} {name}: the grid editor opened {statistics.median(grids):.0f} ms after the double click"
                      " (median)")
    print("goals: 100k paragraphs and 50,000 rows shown <= 5 s, PSS <= 800 MiB, typing p90 <= 2 frames;"
          " 20,000 paragraphs idle <= 2 s after ready")
    for label, _ in builds:
        for name, _ in cases:
            if not timeline or (label, name) not in results:
                continue
            steps = results[(label, name)][0]["timeline"]
            # Up to the idle second that ended the wait (its ten quiet steps are left out).
            while len(steps) > 1 and not steps[-1][1]:
                steps = steps[:-1]
            print(f"{label:6} {name} busy after ready (ms: process % of a core): " +
                  " | ".join(f"{t:.0f}: " + ", ".join(f"{n} {b * 100:.0f}" for n, b in busy) for t, busy in steps))
    for label, _ in builds:
        for key, what, goal in (("save1mb", "1 MB of paragraphs", 8), ("save", "50 MB with images", 3)):
            if (label, key) not in results:
                continue
            saves = [v for v in results[(label, key)] if v is not None]
            cp = statistics.median(results[(label, key + "-cp")])
            cp_sync = statistics.median(results[(label, key + "-cp-sync")])
            if saves:
                s = statistics.median(saves)
                print(f"{label:6} Ctrl+S of {what}: {s:.0f} ms (fastest {min(saves):.0f}, slowest {max(saves):.0f}),"
                      f" cp {cp:.0f} ms, {s / cp:.1f} x cp; cp and sync {cp_sync:.0f} ms, {s / cp_sync:.1f} x"
                      f" (goal <= {goal} x)")
            else:
                print(f"{label:6} Ctrl+S of {what}: not written within 60 s; cp {cp:.0f} ms")
            for n, steps in enumerate(results[(label, key + "-steps")]):
                print(f"{label:6} round {n + 1} of the save of {what}, ms after the key: " +
                      "; ".join(f"{t:.0f} {what}" for t, what in steps))
    for label, _ in builds:
        if label in byte_rows:
            print(f"{label:6} write_bytes_file 20 MiB from the page: {byte_rows[label]} (goal <= 3 x)")


if __name__ == "__main__":
    main()
