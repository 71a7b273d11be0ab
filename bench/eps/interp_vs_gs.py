#!/usr/bin/env python3
"""PostScript interpretation against Ghostscript, start-up removed.

Four programs (a name-heavy loop, a 100,000-entry dictionary, string work,
recursion), then two recursions (fib 27, Ackermann(3, 5)) with their
procedures bound and not, each run once and N times over in one process, by eps-run and by
Ghostscript. The time of one run is (time of xN - time of x1) / (N - 1), so
each side's start-up and its reading of the program cancel out. Both sides
must leave the same results on the operand stack, and both run the same
files: N is one count per program, for both sides.

N is chosen per program so that the N - 1 runs take about TARGET_MS
(250 unless --target-ms says otherwise) on the faster side; an untimed
first pass of x1 and x5, the faster of two of each, measures them. One run
of recursion or dict is only some ten milliseconds, less than the load of
a shared machine moves a process's time by, while that load moves a few
hundred milliseconds by a small part. ROUNDS rounds (7 unless given)
follow; in each, both sides run x1 and xN back to back, ours first in even
rounds and gs first in odd ones, so a change of load hits both sides alike.

Prints, per program, the time of one run from the medians and from the
fastest runs (the figure a busy machine disturbs least; load only ever adds
time) with their ratios ours / gs, and the median of the rounds' own
ratios (each round's two sides ran within a second of each other, so a
load that comes and goes between rounds cancels out of it). Processor time
is no steadier here: on this kind of shared machine it grows with the
load just as the wall time does.

With --instructions, each run goes once under valgrind's callgrind instead
and the instructions executed are compared the same way with N = 5: a
figure that does not move with the load of a shared machine.

  bench/eps/interp_vs_gs.py [--instructions] [--target-ms MS] [--only NAME,...] [path/to/eps-run] [ROUNDS]
"""
import math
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
    # The same work with the procedures bound, as prologues write them:
    # their operators are stored in place of the names.
    "fib-bound": "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } bind def 27 fib",
    "ack-bound": "/ack { exch dup 0 eq { pop 1 add } { exch dup 0 eq { pop 1 sub 1 ack } "
                 "{ 1 index exch 1 sub ack exch 1 sub exch ack } ifelse } ifelse } bind def 3 5 ack",
    "fib": "/fib { dup 2 lt { } { dup 1 sub fib exch 2 sub fib add } ifelse } def 27 fib",
    "ack": "/ack { exch dup 0 eq { pop 1 add } { exch dup 0 eq { pop 1 sub 1 ack } "
           "{ 1 index exch 1 sub ack exch 1 sub exch ack } ifelse } ifelse } def 3 5 ack",
}
CALIBRATION_REPEAT = 5
CALIBRATION_TRIES = 2
INSTRUCTION_REPEAT = 5
DEFAULT_TARGET_MS = 250
MAX_REPEAT = 200
SIDES = ("ours", "gs")


def run(cmd):
    """Wall time and the sorted answers of one run."""
    t = time.monotonic()
    out = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.monotonic() - t
    if out.returncode != 0:
        sys.exit("failed: " + " ".join(cmd) + "\n" + out.stdout + out.stderr)
    return elapsed, sorted(out.stdout.split())


def instructions(cmd, work):
    """Instructions the command executes, counted by callgrind, and its answers."""
    out = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(work, "callgrind.out")] + cmd,
        capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", out.stderr)
    if out.returncode != 0 or not found:
        sys.exit("failed under valgrind: " + " ".join(cmd) + "\n" + out.stderr[-2000:])
    return int(found.group(1)), sorted(out.stdout.split())


class Program:
    """The files of one program at each repeat count, and the commands that run them."""

    def __init__(self, eps_run, work, name, text):
        self.eps_run, self.work, self.name, self.text = eps_run, work, name, text
        self.cmds = {}
        self.answers = {}

    def commands(self, n):
        if n not in self.cmds:
            body = "\n".join([self.text] * n) + "\n"
            ours = os.path.join(self.work, f"{self.name}-{n}.ps")
            with open(ours, "w") as f:
                f.write(body)
            peer = os.path.join(self.work, f"{self.name}-{n}-gs.ps")
            with open(peer, "w") as f:
                f.write(body + "count { = } repeat\n")
            self.cmds[n] = (
                [self.eps_run, "--step-limit", "100000000000", ours],
                ["gs", "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE", peer],
            )
        return self.cmds[n]

    def check(self, n, side, values):
        """Both sides, every run, must leave the same answers."""
        expected = self.answers.setdefault(n, values)
        if values != expected:
            sys.exit(f"{self.name} x{n}: answers differ: {SIDES[side]} {values}, first run {expected}")

    def run(self, side, n):
        elapsed, values = run(self.commands(n)[side])
        self.check(n, side, values)
        return elapsed


def per_run(x_n, x_1, n):
    return (x_n - x_1) / (n - 1)


def count_instructions(program, work):
    n = INSTRUCTION_REPEAT
    counted = {}
    for side in (0, 1):
        for k in (1, n):
            counted[(side, k)], values = instructions(program.commands(k)[side], work)
            program.check(k, side, values)
    per = [per_run(counted[(side, n)], counted[(side, 1)], n) for side in (0, 1)]
    print(f"{program.name:<10} {per[0] / 1e6:13.1f} {per[1] / 1e6:13.1f} {per[0] / per[1]:6.2f}", flush=True)


def repeat_for(program, target):
    """The repeat count that makes the faster side's N - 1 runs last `target` seconds."""
    k = CALIBRATION_REPEAT
    one = []
    for side in (0, 1):
        # The fastest of two: a run slowed by load would make N too small.
        t1 = min(program.run(side, 1) for _ in range(CALIBRATION_TRIES))
        tk = min(program.run(side, k) for _ in range(CALIBRATION_TRIES))
        one.append(max(per_run(tk, t1, k), 1e-4))
    return min(MAX_REPEAT, max(k, 1 + math.ceil(target / min(one))))


def time_program(program, rounds, target):
    n = repeat_for(program, target)
    wall = {(side, k): [] for side in (0, 1) for k in (1, n)}
    for r in range(rounds):
        for side in ((0, 1) if r % 2 == 0 else (1, 0)):
            for k in (1, n):
                wall[(side, k)].append(program.run(side, k))
    med = [per_run(statistics.median(wall[(s, n)]), statistics.median(wall[(s, 1)]), n) for s in (0, 1)]
    best = [per_run(min(wall[(s, n)]), min(wall[(s, 1)]), n) for s in (0, 1)]
    paired = statistics.median(
        per_run(wall[(0, n)][r], wall[(0, 1)][r], n) / per_run(wall[(1, n)][r], wall[(1, 1)][r], n)
        for r in range(rounds))
    print(f"{program.name:<10} {n:4d}"
          f" {med[0] * 1e3:8.2f} {med[1] * 1e3:8.2f} {med[0] / med[1]:6.2f}"
          f" {best[0] * 1e3:8.2f} {best[1] * 1e3:8.2f} {best[0] / best[1]:6.2f}"
          f" {paired:7.2f}", flush=True)


def main():
    args = sys.argv[1:]
    counting = "--instructions" in args
    args = [a for a in args if a != "--instructions"]
    target_ms = DEFAULT_TARGET_MS
    if "--target-ms" in args:
        i = args.index("--target-ms")
        target_ms = float(args[i + 1])
        del args[i:i + 2]
    only = None
    if "--only" in args:
        i = args.index("--only")
        only = set(args[i + 1].split(","))
        del args[i:i + 2]
    eps_run = args[0] if args else "build/bin/eps-run"
    rounds = int(args[1]) if len(args) > 1 else 7
    if not shutil.which("gs"):
        sys.exit("gs is not installed")
    if counting and not shutil.which("valgrind"):
        sys.exit("valgrind is not installed")
    work = tempfile.mkdtemp()
    try:
        if counting:
            print(f"{'program':<10} {'ours M instr':>13} {'gs M instr':>13} {'ratio':>6}")
        else:
            print(f"one run, ms; N repeats per process, {rounds} rounds, ratios ours / gs")
            print(f"{'program':<10} {'N':>4} {'median ours':>12} {'gs':>8} {'ratio':>6}"
                  f" {'fastest ours':>13} {'gs':>8} {'ratio':>6} {'rounds':>7}")
        for name, text in PROGRAMS.items():
            if only and name not in only:
                continue
            program = Program(eps_run, work, name, text)
            if counting:
                count_instructions(program, work)
            else:
                time_program(program, rounds, target_ms / 1000)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
