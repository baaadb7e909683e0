#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs clang-tidy (the checks of .clang-tidy) on every file a build compiles.

    scripts/tidy.py BUILD-DIR [JOBS]
    scripts/tidy.py --generated BUILD-DIR     (the targets to build first)

BUILD-DIR is a configured clang build: build-fuzz/ in ./test. Only the
headers it generates are read from it (the window's uic and moc output);
build the targets --generated names first, nothing else: each file is
checked without the build's precompiled header, from the headers it
includes itself: the checks walk every declaration of a translation unit,
and the precompiled header's whole Qt Widgets and GoogleTest took a third
of their time; a file that compiles only through it fails. Files run side by side, JOBS
at a time (the number of cores by default). A file found clean is
remembered by the text it compiles from, its flags, the checks and
clang-tidy's version, in ~/.cache/morse-keyer-tidy (as ccache remembers
what it compiled), and is not checked again until one of them changes.
Prints every finding; exits non-zero if there was one.
"""
import concurrent.futures
import hashlib
import json
import os
import re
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


def without_pch(entry):
    """The compile command without the precompiled header: neither the
    header's binary form nor the header itself forced in."""
    args = shlex.split(entry["command"])
    out = []
    i = 0
    while i < len(args):
        if args[i] == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include-pch", "-include"):
            i += 4
            continue
        out.append(args[i])
        i += 1
    return dict(entry, command=shlex.join(out))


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
        out.append(a)
        i += 1
    if entry["file"] not in out:
        out.append(entry["file"])
    return out


def generated_headers(entries, build):
    """The build's targets that generate headers the files include (CMake's
    <target>_autogen), each with the folder the commands name for them."""
    found = {}
    for e in entries:
        for folder in re.findall(r"-I(\S+)", e["command"]):
            m = re.fullmatch(re.escape(build) + r"/(?:.*/)?(\w+_autogen)/include", folder)
            if m:
                found[m.group(1)] = folder
    return found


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


def check(entry, commands, cache, version, root):
    stamp = os.path.join(cache, key(entry, version, root))
    if os.path.exists(stamp):
        return entry["file"], True, ""
    run = subprocess.run([TIDY, "-p", commands, "--quiet", entry["file"]],
                         capture_output=True, text=True, check=False)
    clean = run.returncode == 0
    if clean:
        open(stamp, "w").close()
    # clang-tidy counts the warnings it left out on stderr; only findings
    # and errors are worth printing.
    said = run.stdout if clean else run.stdout + run.stderr
    return entry["file"], clean, said


def main():
    args = sys.argv[1:]
    generated = args[:1] == ["--generated"]
    if generated:
        args = args[1:]
    if len(args) not in (1, 2) or (generated and len(args) != 1):
        sys.exit(__doc__)
    build = os.path.abspath(args[0])
    entries = [without_pch(e) for e in sources(build)]
    targets = generated_headers(entries, build)
    if generated:
        print(" ".join(sorted(targets)))
        return
    missing = sorted(t for t, folder in targets.items() if not os.path.isdir(folder))
    if missing:
        sys.exit(f"build the generated headers first: cmake --build {args[0]} --target {' '.join(missing)}")
    jobs = int(args[1]) if len(args) == 2 else os.cpu_count()
    root = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    cache = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")),
                         "morse-keyer-tidy")
    os.makedirs(cache, exist_ok=True)
    # clang-tidy reads its commands from a folder's compile_commands.json.
    commands = os.path.join(build, "tidy")
    os.makedirs(commands, exist_ok=True)
    with open(os.path.join(commands, "compile_commands.json"), "w") as f:
        json.dump(entries, f, indent=1)
    version = subprocess.run([TIDY, "--version"], capture_output=True, check=True).stdout
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for path, clean, said in pool.map(lambda e: check(e, commands, cache, version, root),
                                          entries):
            if not clean:
                faults += 1
                print(said.strip() or f"{path}: clang-tidy failed", flush=True)
    print(f"clang-tidy: {len(entries)} files, {faults} with findings")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
