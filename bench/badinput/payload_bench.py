#!/usr/bin/env python3
"""write_bytes_file with a large payload: the bytes as a JSON array of
numbers against the same bytes as one Base64 text, through the real router
(zvx-invoke reading its arguments from standard input). Prints wall time and
peak memory of each form and their ratios.

  payload_bench.py build/bin/zvx-invoke [MEGABYTES]

The full bad-input sweep over every command (all cases, with the huge JSON
inputs for every command) is the fuzz harness's slow form:

  python3 tests/native/fuzz/commands_fuzz.py build/bin/zvx-invoke --full
"""
import base64
import json
import os
import resource
import subprocess
import sys
import tempfile
import time


def run(invoke, text, path):
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    t = time.perf_counter()
    p = subprocess.run([invoke, "write_bytes_file", "-"], input=text, capture_output=True)
    dt = time.perf_counter() - t
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    if p.returncode != 0:
        sys.exit(f"write_bytes_file failed: {p.stdout[:200]!r}")
    # ru_maxrss of children is the largest child so far: run the larger form
    # first or read it as an upper bound.
    return dt, max(peak, before) / 1024


def main():
    invoke = sys.argv[1]
    mb = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    data = os.urandom(mb << 20)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "out.bin")
        b64 = json.dumps({"path": path, "bytes": base64.b64encode(data).decode()}).encode()
        arr = json.dumps({"path": path, "bytes": list(data)}).encode()
        t_b64, m_b64 = run(invoke, b64, path)
        assert open(path, "rb").read() == data
        t_arr, m_arr = run(invoke, arr, path)
        assert open(path, "rb").read() == data
    print(f"payload {mb} MiB")
    print(f"  Base64 text : {t_b64:6.2f} s, peak {m_b64:7.0f} MiB ({m_b64 / mb:.1f}x payload)")
    print(f"  number array: {t_arr:6.2f} s, peak {m_arr:7.0f} MiB ({m_arr / mb:.1f}x payload)")
    print(f"  array / Base64: time {t_arr / t_b64:.1f}x")


if __name__ == "__main__":
    main()
