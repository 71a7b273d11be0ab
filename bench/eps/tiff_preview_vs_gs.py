#!/usr/bin/env python3
"""An EPS with a TIFF preview, converted by us and rendered by Ghostscript,
start-up removed on both sides.

Two files, each with the uncompressed RGB TIFF preview that epstool adds
with --add-tiff6u-preview, so the conversion decodes the preview and
calibrates its colours against it: 1,600 squares of random colours on a
600 x 600 pt page (preview 1200 x 1200 px, 144 dpi), and the 100,000
strokes of bench/eps/strokes_vs_gs.sh on 1000 x 1000 pt (preview 1000 x
1000 px, 72 dpi). Ours is convert_eps in process
(build/bin/zvx_eps_convert_bench, the mean of N conversions after one
untimed); Ghostscript renders the same file with -sDEVICE=png16m -r72, as
bench/eps/strokes_vs_gs.sh does, once and k + 1 times in one process; the
difference over k is one rendering, with its start-up gone.

ROUNDS rounds (7 unless given), the order of the sides turning from one
round to the next; prints each side's median, fastest and slowest, and the
median of the rounds' own ratios ours / gs.

OTHER_BUILD, when given, is a second build (say the main branch's) timed
in the same rounds, so that a change is measured before and after under
the same load; its ratio to Ghostscript and to ours are printed too, and
both builds must give the same result (format, size and notes, and the
same bytes when both can write them).

  bench/eps/tiff_preview_vs_gs.py [BUILD_DIR=build] [ROUNDS=7] [OTHER_BUILD]
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

GS = ["gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-dEPSCrop", "-sDEVICE=png16m", "-r72", "-o", os.devnull]


def write_strokes(path, n):
    """The strokes file of strokes_vs_gs.sh: the same generator, in Python."""
    out = ["%!PS-Adobe-3.0 EPSF-3.0", "%%BoundingBox: 0 0 1000 1000", "%%EndComments",
           "/s { moveto lineto stroke } bind def"]
    seed = 12345

    def rnd():
        nonlocal seed
        seed = (seed * 1103515245 + 12345) % 2147483648
        return seed
    for i in range(n):
        if i % 100 == 0:
            r, g, b = rnd() % 1000 / 1000, rnd() % 1000 / 1000, rnd() % 1000 / 1000
            out.append("%.3f %.3f %.3f setrgbcolor %.2f setlinewidth %d setlinecap"
                       % (r, g, b, 0.25 + (i % 700) / 200, (i // 100) % 3))
        if i % 1000 == 500:
            out.append("[%d 2] 0 setdash" % (i % 7 + 1))
        if i % 1000 == 0:
            out.append("[] 0 setdash")
        x1 = rnd() % 100000 / 100
        y1 = rnd() % 100000 / 100
        x2 = x1 + (rnd() % 6000) / 100 - 30
        y2 = y1 + (rnd() % 6000) / 100 - 30
        out.append("%.2f %.2f %.2f %.2f s" % (x2, y2, x1, y1))
    out += ["showpage", "%%EOF"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_eps(path, squares):
    rnd = random.Random(7)
    out = ["%!PS-Adobe-3.0 EPSF-3.0", "%%BoundingBox: 0 0 600 600", "%%EndComments",
           "/r { setrgbcolor rectfill } bind def"]
    side = int(squares ** 0.5)
    for y in range(side):
        for x in range(side):
            out.append("%d %d 15 15 %.3f %.3f %.3f r" % (x * 15, y * 15, rnd.random(), rnd.random(), rnd.random()))
    out += ["showpage", "%%EOF"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def wall_ms(cmd, times=1):
    t0 = time.monotonic()
    for _ in range(times):
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.monotonic() - t0) * 1000 / times


def bench_binary(build):
    path = os.path.join(os.path.abspath(build), "bin", "zvx_eps_convert_bench")
    if not os.path.exists(path):
        sys.exit(f"missing {path}: build the target zvx_eps_convert_bench")
    return path


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    ours = bench_binary(build)
    other = bench_binary(sys.argv[3]) if len(sys.argv) > 3 else None
    for tool in ("gs", "epstool"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="zvx-eps-tiff-")
    try:
        files = []
        for name, write, dpi in (("squares", lambda p: write_eps(p, 1600), "144"),
                                 ("strokes", lambda p: write_strokes(p, 100000), "72")):
            plain, eps = os.path.join(work, name + "-plain.eps"), os.path.join(work, name + ".eps")
            write(plain)
            subprocess.run(["epstool", "--quiet", "--add-tiff6u-preview", "--dpi", dpi, plain, eps], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            files.append((name, eps))
        for name, eps in files:
            compare(ours, other, name, eps, rounds, work)
    finally:
        shutil.rmtree(work)


def probe(binary, eps, out):
    """One conversion: (microseconds, the result line after the time)."""
    line = subprocess.run([binary, eps, "1", out], capture_output=True, text=True, check=True).stdout.strip()
    return float(line.split()[0]), line.split(" ", 1)[1]


def compare(ours, other, name, eps, rounds, work):
    ours_out, other_out = os.path.join(work, "ours.out"), os.path.join(work, "other.out")
    us, result = probe(ours, eps, ours_out)
    print(f"{name}: {os.path.getsize(eps)} bytes; ours gives: {result[:120]}")
    if other:
        _, other_result = probe(other, eps, other_out)
        if other_result != result:
            sys.exit(f"{name}: the other build gives {other_result[:200]}")
        # An older bench driver does not write its result.
        if os.path.exists(other_out):
            with open(ours_out, "rb") as a, open(other_out, "rb") as b:
                if a.read() != b.read():
                    sys.exit(f"{name}: the builds give different bytes")
            print("  the other build gives the same bytes")
    # About half a second of conversions per timing of ours.
    n = max(3, min(200, int(500 / max(0.1, us / 1000))))

    def run_bench(binary):
        out = subprocess.run([binary, eps, str(n)], capture_output=True, text=True, check=True).stdout
        return float(out.split()[0]) / 1000

    def run_gs():
        # One process renders the file once and k + 1 times: the difference
        # over k is one rendering, with Ghostscript's start-up gone.
        k = max(4, min(20, n))
        return (wall_ms(GS + [eps] * (k + 1)) - wall_ms(GS + [eps])) / k

    sides = [("ours (convert_eps)", lambda: run_bench(ours))]
    if other:
        sides.append(("other build", lambda: run_bench(other)))
    sides.append(("Ghostscript png16m -r72", run_gs))
    times = {label: [] for label, _ in sides}
    for r in range(rounds):
        for k in range(len(sides)):
            label, run = sides[(r + k) % len(sides)]
            times[label].append(run())
    load = os.getloadavg()[0]
    gs_ms = times["Ghostscript png16m -r72"]
    for label, _ in sides:
        xs = times[label]
        print(f"  {label:26} median {statistics.median(xs):7.1f} ms  fastest {min(xs):7.1f}  slowest {max(xs):7.1f}")

    def ratio(a, b, what):
        rs = [x / y for x, y in zip(a, b) if y > 0]
        mid = statistics.median(rs) if rs else float("nan")
        print(f"  ratio {what}: median of rounds {mid:.2f} (from the medians"
              f" {statistics.median(a) / max(1e-9, statistics.median(b)):.2f})")

    ratio(times["ours (convert_eps)"], gs_ms, "ours / gs")
    if other:
        ratio(times["other build"], gs_ms, "other / gs")
        ratio(times["ours (convert_eps)"], times["other build"], "ours / other")
    print(f"  {rounds} rounds, load average {load:.1f}; goal ours / gs <= 0.5")


if __name__ == "__main__":
    main()
