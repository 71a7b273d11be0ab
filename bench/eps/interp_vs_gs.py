#!/usr/bin/env python3
"""PostScript interpretation against Ghostscript, start-up removed.

Four programs (a name-heavy loop, a 100,000-entry dictionary, string work,
recursion) each run once and five times over in one process, by eps-run and
by Ghostscript, alternately, ROUNDS times. The time of one run is
(median time of x5 - median time of x1) / 4, so each side's start-up and
its reading of the program cancel out. Both sides must leave the same
results on the operand stack. Prints the times and the ratios ours / gs,
from the medians and from the fastest runs (the figure a busy machine
disturbs least).

With --instructions, each run goes once under valgrind's callgrind instead
and the instructions executed are compared the same way (x5 - x1) / 4: a
figure that does not move with the load of a shared machine.

  bench/eps/interp_vs_gs.py [--instructions] [path/to/eps-run] [ROUNDS]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAMS = {
    "loop": "/i 0 def { /i i 1 add def i 1000000 ge { exit } if } loop i",
    "dict": "/d 100000 dict def 0 1 99999 { d exch dup put } for "
            "0 0 1 99999 { d exch get add } for",
    "string": "/s 1000 string def 0 0 1 2000 { /k exch def "
              "0 1 999 { s exch k 7 mul 256 mod put } for "
              "s 100 50 getinterval length add k 20 string cvs length add "
              "s (ab) search { pop pop pop 1 add } { pop } ifelse } for",
    "recursion": "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def 24 fib",
}
REPEAT = 5


def run(cmd):
    t = time.monotonic()
    out = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.monotonic() - t
    if out.returncode != 0:
        sys.exit("failed: " + " ".join(cmd) + "\n" + out.stdout + out.stderr)
    return elapsed, out.stdout


def instructions(cmd, work):
    """Instructions the command executes, counted by callgrind, and its answers."""
    out = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(work, "callgrind.out")] + cmd,
        capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", out.stderr)
    if out.returncode != 0 or not found:
        sys.exit("failed under valgrind: " + " ".join(cmd) + "\n" + out.stderr[-2000:])
    return int(found.group(1)), sorted(out.stdout.split())


def main():
    args = sys.argv[1:]
    count_instructions = "--instructions" in args
    args = [a for a in args if a != "--instructions"]
    eps_run = args[0] if args else "build/bin/eps-run"
    rounds = int(args[1]) if len(args) > 1 else 5
    if not shutil.which("gs"):
        sys.exit("gs is not installed")
    if count_instructions and not shutil.which("valgrind"):
        sys.exit("valgrind is not installed")
    work = tempfile.mkdtemp()
    try:
        unit = "M instr" if count_instructions else "ms"
        print(f"{'program':<10} {'ours ' + unit:>13} {'gs ' + unit:>13} {'ratio':>6}")
        for name, prog in PROGRAMS.items():
            cmds = {}
            for n in (1, REPEAT):
                text = "\n".join([prog] * n) + "\n"
                ours = os.path.join(work, f"{name}-{n}.ps")
                with open(ours, "w") as f:
                    f.write(text)
                peer = os.path.join(work, f"{name}-{n}-gs.ps")
                with open(peer, "w") as f:
                    f.write(text + "count { = } repeat\n")
                cmds[n] = (
                    [eps_run, "--step-limit", "100000000000", ours],
                    ["gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", peer],
                )
            if count_instructions:
                counted = {(side, n): instructions(cmds[n][side], work) for side in (0, 1) for n in (1, REPEAT)}
                for n in (1, REPEAT):
                    if counted[(0, n)][1] != counted[(1, n)][1]:
                        sys.exit(f"{name}: answers differ: ours {counted[(0, n)][1]} gs {counted[(1, n)][1]}")
                per = [(counted[(side, REPEAT)][0] - counted[(side, 1)][0]) / (REPEAT - 1) for side in (0, 1)]
                print(f"{name:<10} {per[0] / 1e6:13.1f} {per[1] / 1e6:13.1f} {per[0] / per[1]:6.2f}", flush=True)
                continue
            times = {(side, n): [] for side in (0, 1) for n in (1, REPEAT)}
            for _ in range(rounds):
                for n in (1, REPEAT):
                    for side in (0, 1):
                        t, out = run(cmds[n][side])
                        times[(side, n)].append(t)
                        values = sorted(out.split())
                        key = ("answer", n)
                        if side == 0:
                            times.setdefault(key, values)
                        elif times[key] != values:
                            sys.exit(f"{name}: answers differ: ours {times[key]} gs {values}")
            per = [
                (statistics.median(times[(side, REPEAT)]) - statistics.median(times[(side, 1)])) / (REPEAT - 1)
                for side in (0, 1)
            ]
            # The fastest runs as well: on a shared machine the load only
            # ever adds time, and it moves both sides' medians by up to 2x.
            best = [(min(times[(side, REPEAT)]) - min(times[(side, 1)])) / (REPEAT - 1) for side in (0, 1)]
            print(f"{name:<10} {per[0] * 1000:13.1f} {per[1] * 1000:13.1f} {per[0] / per[1]:6.2f}"
                  f"   fastest {best[0] * 1000:8.1f} {best[1] * 1000:8.1f} {best[0] / best[1]:6.2f}", flush=True)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
