#!/usr/bin/env python3
"""Background removal, whole process, against ImageMagick's flood fill.

Ours: `zentrivox --bg-selftest IN OUT 25` (read, decode, remove the
background with feathering, encode the PNG, write). The peer:
`convert IN -fill none -fuzz 10% -draw 'color 0,0 floodfill' OUT`. Both
run on the same 1400 x 1050 photo on a light, grainy backdrop, alternately,
ROUNDS times; start-up is counted on both sides. Both must make the same
pixels transparent. Prints the medians and the ratio ours / convert.

  bench/imagetools/bg_vs_convert.py [BUILD_DIR] [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(cmd):
    t = time.monotonic()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    return time.monotonic() - t


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    editor = os.path.join(build, "bin", "zentrivox")
    driver = os.path.join(build, "bin", "zvx_trace_bench")
    for tool in (editor, driver):
        if not os.path.exists(tool):
            sys.exit(f"missing {tool}: build it first")
    if not shutil.which("convert"):
        sys.exit("ImageMagick's convert is not installed")
    work = tempfile.mkdtemp()
    try:
        src = os.path.join(work, "photo.png")
        subprocess.run([driver, "bgphoto", src], check=True)
        ours_out, peer_out = os.path.join(work, "ours.png"), os.path.join(work, "peer.png")
        ours = [editor, "--bg-selftest", src, ours_out, "25"]
        peer = ["convert", src, "-fill", "none", "-fuzz", "10%", "-draw", "color 0,0 floodfill", peer_out]
        t_ours, t_peer = [], []
        for _ in range(rounds):
            t_ours.append(run(ours))
            t_peer.append(run(peer))
        count = lambda p: int(subprocess.run([driver, "transparent", p], check=True, capture_output=True,
                                             text=True).stdout)
        n_ours, n_peer = count(ours_out), count(peer_out)
        if n_ours != n_peer:
            sys.exit(f"different pixels made transparent: ours {n_ours}, convert {n_peer}")
        a, b = statistics.median(t_ours), statistics.median(t_peer)
        print(f"1400x1050 photo, {n_ours} pixels made transparent by both")
        print(f"zentrivox --bg-selftest : {a * 1000:7.1f} ms")
        print(f"convert floodfill       : {b * 1000:7.1f} ms")
        print(f"ratio ours / convert    : {a / b:.2f}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
