#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs clang-tidy (the checks of .clang-tidy) on every file a build compiles.

    scripts/tidy.py BUILD-DIR [JOBS]

BUILD-DIR is a clang build that has been built (its precompiled headers and
the window's generated headers are read): build-fuzz/ in ./test. Files run
side by side, JOBS at a time (the number of cores by default). A file found
clean is remembered by the text it compiles from, its flags, the checks
and clang-tidy's version, in ~/.cache/morse-keyer-tidy (as ccache
remembers what it compiled), and is not checked again until one of them
changes. Prints every finding; exits non-zero if there was one.
"""
import concurrent.futures
import hashlib
import json
import os
import shlex
import subprocess
import sys

TIDY = "clang-tidy-14"


def sources(build):
    with open(os.path.join(build, "compile_commands.json")) as f:
        entries = json.load(f)
    seen = set()
    for e in entries:
        path = e["file"]
        # moc's and the precompiled headers' own files are not the project's.
        if "_autogen/" in path or "cmake_pch" in path or path in seen:
            continue
        seen.add(path)
        yield e


def preprocess_command(entry):
    """The compile command with -E for its output: the text the file compiles
    from, headers included, without line markers."""
    args = shlex.split(entry["command"])
    out = [args[0], "-E", "-P"]
    i = 1
    while i < len(args):
        a = args[i]
        if a in ("-o", "-c"):
            i += 2 if a == "-o" else 1
            continue
        # The precompiled header stands for its header, which is read instead.
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] == "-include-pch":
            i += 4
            continue
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] == "-include":
            out += ["-include", args[i + 3]]
            i += 4
            continue
        out.append(a)
        i += 1
    if entry["file"] not in out:
        out.append(entry["file"])
    return out


def configs(path, root):
    """The .clang-tidy files that apply to `path`, nearest last."""
    found = []
    d = os.path.dirname(os.path.realpath(path))
    while True:
        c = os.path.join(d, ".clang-tidy")
        if os.path.isfile(c):
            found.append(c)
        if d == root or d == "/":
            break
        d = os.path.dirname(d)
    return found[::-1]


def key(entry, version, root):
    text = subprocess.run(preprocess_command(entry), cwd=entry["directory"],
                          capture_output=True, check=False).stdout
    # The same text in another checkout is the same (__FILE__ names it).
    text = text.replace(root.encode(), b"<checkout>")
    h = hashlib.sha256()
    h.update(version)
    for c in configs(entry["file"], root):
        with open(c, "rb") as f:
            h.update(f.read())
    # The flags that change what the checks see besides the text; paths
    # (include folders, outputs) are in the text already or change nothing.
    flags = [a for a in shlex.split(entry["command"]) if a.startswith(("-std", "-W", "-f", "-D"))]
    h.update(" ".join(flags).encode())
    h.update(text)
    return h.hexdigest()


def check(entry, build, cache, version, root):
    stamp = os.path.join(cache, key(entry, version, root))
    if os.path.exists(stamp):
        return entry["file"], True, ""
    run = subprocess.run([TIDY, "-p", build, "--quiet", entry["file"]],
                         capture_output=True, text=True, check=False)
    clean = run.returncode == 0
    if clean:
        open(stamp, "w").close()
    # clang-tidy counts the warnings it left out on stderr; only findings
    # and errors are worth printing.
    said = run.stdout if clean else run.stdout + run.stderr
    return entry["file"], clean, said


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count()
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")),
                         "morse-keyer-tidy")
    os.makedirs(cache, exist_ok=True)
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout
    entries = list(sources(build))
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for path, clean, said in pool.map(lambda e: check(e, build, cache, version, root),
                                          entries):
            if not clean:
                faults += 1
                print(said.strip() or f"{path}: clang-tidy failed", flush=True)
    print(f"clang-tidy: {len(entries)} files, {faults} with findings")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
