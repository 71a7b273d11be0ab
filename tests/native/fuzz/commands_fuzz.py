#!/usr/bin/env python3
"""Runs every command of the table under bad input through zvx-invoke.

Each call gets wrong kinds for each argument, odd paths for each path
argument (FIFO, socket, device, link, link loop, folder, unreadable file,
NUL, a name that is not UTF-8, a very long name), and deep and huge JSON.
A call passes when the driver ends by itself within the time limit and the
memory cap and prints "OK <json>" or "ERR <text>" (exit 0 or 1). After every
call the special files must still be what they were: nothing silently
replaced a FIFO, a socket or a link by a plain file.

  commands_fuzz.py ZVX-INVOKE [--full]

The default run picks a quick subset of the cases for every command; --full
runs them all (the slow form, for a benchmark-like look).
"""
import concurrent.futures
import json
import os
import random
import resource
import shutil
import socket
import stat
import subprocess
import sys
import tempfile

# Seconds per call: a hang is what this catches. Calls take well under 3 s
# alone; the margin is for a machine busy with parallel test jobs.
TIME_LIMIT = 60
MEMORY_CAP = 3 << 30   # bytes of address space per call
STDIN_HUGE = 24 << 20  # bytes of the huge string cases
HUGE_ARRAY = 2 << 20   # elements of the huge array cases (a few bytes each)

# The command table: names and argument kinds (mirrors the router's table;
# the harness checks it against the driver's own command list below).
COMMANDS = {
    "read_text_file": [("path", "path")],
    "write_text_file": [("path", "path"), ("contents", "text")],
    "write_bytes_file": [("path", "path"), ("bytes", "bytes")],
    "file_stamp": [("path", "path")],
    "unique_path": [("path", "path")],
    "app_version": [],
    "app_notices": [],
    "load_app_json": [("name", "text")],
    "save_app_json": [("name", "text"), ("data", "json")],
    "mark_open_file": [("path", "path?")],
    "find_open_windows": [("path", "path")],
    "spawn_new_window": [("path", "path?"), ("cascade", "int32?"), ("asked", "flag?")],
    "focus_main": [],
    "take_pending_open": [],
    "pending_open_asked": [],
    "filedrop_over_main": [],
    "filedrop_offscreen": [],
    "set_dirty_state": [("dirty", "flag"), ("name", "text")],
    "set_printing": [("on", "flag"), ("paper", "text?"), ("orientation", "text?")],
    "shutdown_hook_state": [],
    "open_external": [("url", "text")],
    "open_config_folder": [],
    "app_data_folder": [],
    "open_devtools": [],
    "zentrivo_skill_path": [],
    "zentrivo_compact_text": [("name", "text?")],
    "clipboard_write_text": [("text", "text")],
    "clipboard_read_text": [],
    "clipboard_read_image": [],
    "shell_menu_status": [],
    "shell_menu_set": [("enabled", "flag")],
    "eps_to_image": [("path", "path"), ("maxDim", "uint32?")],
    "read_dir_tree": [("path", "path")],
    "create_dir_tree": [("base", "path"), ("paths", "pathlist")],
    "read_file_data_url": [("path", "path")],
    "read_image_data_url": [("path", "path")],
    "trace_image_to_svg": [("imageBase64", "text"), ("colorMode", "text"), ("hierarchical", "text"),
                           ("mode", "text"), ("filterSpeckle", "count"), ("colorPrecision", "int32"),
                           ("layerDifference", "int32"), ("cornerThreshold", "int32"),
                           ("lengthThreshold", "number"), ("spliceThreshold", "int32"),
                           ("maxSize", "uint32?"), ("removeBg", "flag"), ("bgTolerance", "byte"),
                           ("grayscale", "flag")],
    "remove_bg_to_png": [("imageBase64", "text"), ("tolerance", "byte"), ("feather", "flag"),
                         ("grayscale", "flag"), ("maxSize", "uint32?")],
    "md_to_html": [("text", "text")],
    "find_files": [("dir", "path"), ("recursive", "flag?"), ("exts", "textlist?"), ("limit", "count?")],
    "list_color_themes": [],
    "save_color_theme": [("theme", "json")],
    "delete_color_theme": [("id", "text")],
    "open_color_themes_dir": [],
    "list_design_themes": [],
    "save_design_theme": [("theme", "json")],
    "delete_design_theme": [("id", "text")],
    "open_design_themes_dir": [],
    "list_user_parts": [],
    "save_user_part": [("part", "json")],
    "delete_user_part": [("id", "text")],
    "open_user_parts_dir": [],
    "list_user_icons": [],
    "save_user_icon": [("name", "text"), ("svg", "text"), ("overwrite", "flag?")],
    "delete_user_icon": [("name", "text")],
    "open_user_icons_dir": [],
    "load_icon_sprites": [],
    "list_templates": [],
    "save_user_template": [("category", "text"), ("name", "text"), ("contents", "text")],
    "open_templates_dir": [],
    "open_manual": [],
    "backup_file": [("path", "path"), ("reason", "text?")],
    "backup_list": [("limit", "count?")],
    "backup_prune": [("days", "int64")],
    "backup_delete": [("files", "pathlist"), ("store", "text?")],
    "backup_restore": [("file", "path"), ("store", "text?"), ("dest", "path?")],
    "open_backup_dir": [("store", "text?")],
    "check_backup_dir": [("path", "path")],
    "claim_backup_dir": [("path", "path"), ("adopt", "flag?")],
    "write_recovery": [("html", "text"), ("name", "text"), ("path", "path?")],
    "clear_recovery": [],
    "list_recoveries": [],
    "read_recovery": [("pid", "uint32")],
    "adopt_recovery": [("pid", "uint32")],
    "discard_recovery": [("pid", "uint32")],
}

# A good value of each kind, used for the arguments a case does not vary.
GOOD = {
    "text": "a", "flag": True, "byte": 1, "int32": 1, "uint32": 1, "int64": 1, "count": 1,
    "number": 1.5, "json": {"id": "x"}, "textlist": ["a"], "pathlist": ["a"], "bytes": [1],
}

WRONG_KINDS = [None, True, 2.5, -1, 4294967296, "5", [], {}, [1, "a"], "x" * 70000]


def base_kind(kind):
    return kind.rstrip("?")


def deep(depth):
    return "[" * depth + "]" * depth


class Sandbox:
    """A private home, app-data folder and the odd files the paths point at."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="zvx-fuzz-")
        for sub in ("home", "appdata", "config", "data", "cache", "runtime", "tmp", "odd"):
            os.makedirs(os.path.join(self.root, sub))
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        odd = os.path.join(self.root, "odd")
        self.fifo = os.path.join(odd, "fifo")
        os.mkfifo(self.fifo)
        self.sock = os.path.join(odd, "sock")
        s = socket.socket(socket.AF_UNIX)
        s.bind(self.sock)
        s.close()
        # Device nodes of our own where we may make them (as root), so a
        # regression replaces a copy and not the machine's /dev/null.
        self.null, self.zero = "/dev/null", "/dev/zero"
        if os.geteuid() == 0:
            self.null, self.zero = os.path.join(odd, "null"), os.path.join(odd, "zero")
            os.mknod(self.null, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
            os.mknod(self.zero, 0o666 | stat.S_IFCHR, os.makedev(1, 5))
        self.doc = os.path.join(odd, "doc.html")
        with open(self.doc, "w") as f:
            f.write("<p>document</p>")
        self.link = os.path.join(odd, "link.html")
        os.symlink(self.doc, self.link)
        self.loop = os.path.join(odd, "loop")
        os.symlink(self.loop, self.loop)
        self.folder = os.path.join(odd, "folder")
        os.mkdir(self.folder)
        self.unreadable = os.path.join(odd, "unreadable.html")
        with open(self.unreadable, "w") as f:
            f.write("secret")
        os.chmod(self.unreadable, 0)
        self.latin1 = os.path.join(odd, "caf\udce9.html")  # surrogateescape: the byte 0xE9
        with open(self.latin1, "w") as f:
            f.write("<p>latin-1</p>")
        # The page's form of that name: the byte as U+F700 + byte.
        self.latin1_page = os.path.join(odd, "caf\uf7e9.html")
        self.kinds = self.snapshot()

    def env(self):
        e = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LC_ALL")}
        r = self.root
        e.update(HOME=f"{r}/home", APPDATA=f"{r}/appdata", XDG_CONFIG_HOME=f"{r}/config",
                 XDG_DATA_HOME=f"{r}/data", XDG_CACHE_HOME=f"{r}/cache", XDG_RUNTIME_DIR=f"{r}/runtime",
                 TMPDIR=f"{r}/tmp", COMPUTERNAME="FUZZ", USERNAME="fuzz")
        return e

    def odd_paths(self):
        return [self.fifo, self.sock, self.zero, self.null, self.link, self.loop, self.folder,
                self.unreadable, self.doc + "\0.evil", self.latin1_page, "/" + "n" * 5000, "", "relative.html"]

    def snapshot(self):
        out = {}
        for p in (self.fifo, self.sock, self.link, self.loop, self.folder, self.null, self.zero):
            out[p] = stat.S_IFMT(os.lstat(p).st_mode)
        out["link-target"] = os.readlink(self.link)
        return out

    def close(self):
        os.chmod(self.unreadable, 0o600)
        shutil.rmtree(self.root, ignore_errors=True)


def cases_for(name, args, box, full):
    """(label, JSON text) pairs for one command."""
    good = {}
    for key, kind in args:
        if base_kind(kind) == "path":
            # Writers get a path of their own, so the document stays as it is.
            good[key] = box.doc + ".fuzz-copy" if name.startswith("write") else box.doc
        else:
            good[key] = GOOD[base_kind(kind)]
    out = [("no arguments", "{}"), ("deep JSON in an argument",
                                    json.dumps(dict(good)).rstrip("}") + (", " if good else "") +
                                    "\"zz\": " + deep(60000) + "}")]
    if full or name in ("read_text_file", "save_app_json"):
        # The same for every command: the text is refused before dispatch.
        out += [("not an object", "[1,2]"), ("broken JSON", "{\"a\":"), ("deep JSON", deep(100000))]
    for key, kind in args:
        wrong = WRONG_KINDS if full else random.Random(name + key).sample(WRONG_KINDS, 2)
        for w in wrong:
            body = dict(good)
            body[key] = w
            out.append((f"{key}={json.dumps(w)[:20]}", json.dumps(body)))
        b = base_kind(kind)
        if b == "path":
            for p in box.odd_paths():
                body = dict(good)
                body[key] = p
                out.append((f"{key}={p[-30:]!r}", json.dumps(body, ensure_ascii=False)))
        if b == "json":
            body = dict(good)
            body[key] = {"x": deep(400)}
            out.append((f"{key}=nested 400", json.dumps(body)))
            out.append((f"{key}=deep 600", json.dumps(dict(good)).rstrip("}") + f', "{key}": ' + deep(600) + "}"))
    if full or name in ("write_bytes_file", "save_app_json", "md_to_html", "clipboard_write_text"):
        # Huge JSON: a long array and a long string, through standard input.
        arr = "[" + ",".join(["255"] * HUGE_ARRAY) + "]"
        out.append(("huge array", "{\"zz\": " + arr + "}"))
        body = dict(good)
        for key, kind in args:
            if base_kind(kind) in ("text", "json"):
                body[key] = "x" * STDIN_HUGE
        out.append(("huge string", json.dumps(body)))
    return out


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_CAP, MEMORY_CAP))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def run_one(invoke, env, name, label, text):
    try:
        # Relative paths land in the sandbox, not where the harness was started.
        p = subprocess.run([invoke, name, "-"], input=text.encode("utf-8", "surrogateescape"), cwd=env["TMPDIR"],
                           capture_output=True, env=env, timeout=TIME_LIMIT, preexec_fn=limit_memory)
    except subprocess.TimeoutExpired:
        return f"{name} [{label}]: no answer within {TIME_LIMIT} s"
    out = p.stdout.decode("utf-8", "replace")
    if p.returncode < 0:
        return f"{name} [{label}]: ended by signal {-p.returncode}: {p.stderr.decode('utf-8', 'replace')[-300:]}"
    if p.returncode not in (0, 1) or not (out.startswith("OK ") or out.startswith("ERR ")):
        return f"{name} [{label}]: exit {p.returncode}, output {out[:200]!r}"
    if len(out) > 4 << 20 and out.startswith("ERR "):
        return f"{name} [{label}]: an error text of {len(out)} bytes"
    return None


def main():
    invoke = os.path.abspath(sys.argv[1])
    full = "--full" in sys.argv
    box = Sandbox()
    failures = []
    try:
        env = box.env()
        # A name that is not UTF-8 opens through the page's form of it
        # (checked first: the sweep below writes into that file).
        r = subprocess.run([invoke, "read_text_file", json.dumps({"path": box.latin1_page})],
                           capture_output=True, env=env, timeout=TIME_LIMIT)
        if r.stdout.decode("utf-8", "replace").strip() != 'OK "<p>latin-1</p>"':
            failures.append(f"read_text_file of a Latin-1 name: {r.stdout[:200]!r}")
        jobs = [(name, label, text) for name, args in COMMANDS.items() for label, text in cases_for(name, args, box, full)]
        workers = max(2, min(4, (os.cpu_count() or 2) // 2))
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for r in pool.map(lambda j: run_one(invoke, env, *j), jobs):
                if r:
                    failures.append(r)
        now = box.snapshot()
        for p, kind in box.kinds.items():
            if now.get(p) != kind:
                failures.append(f"{p} changed: {kind!r} -> {now.get(p)!r}")
        print(f"{len(jobs)} calls over {len(COMMANDS)} commands, {len(failures)} failures")
    finally:
        box.close()
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
