#!/usr/bin/env python3
"""Compiles source files on their own, syntax only, with their build's flags.

A unity build compiles a folder's files in batches, so a file that uses a
header it does not include still builds there when an earlier file of its
batch includes it; the same file then breaks a file-by-file build. This
compiles each chosen file alone, as a file-by-file build would (no unity
batch, no precompiled header), with -fsyntax-only: only the parse, no code.

The files are the .cpp and .c files named on the command line, or else those
changed and not committed yet, then those changed by the commits of the day
before HEAD's commit (`--hours`), newest first, at most `--max` of them: what
the latest change may have broken, at a bounded cost (CI checks each change
as it lands, so the newest files are the ones to check). Each file's flags
come from the build's compile_commands.json (its own entry, or its unity
batch's).

Usage: scripts/check-standalone.py BUILD_DIR [FILE...] [--hours 24] [--max 40] [-j N]
"""
import argparse
import concurrent.futures
import datetime
import json
import os
import re
import shlex
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def compile_table(build):
    """Source path -> (directory, compiler arguments, source as named in them)."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    table = {}
    for entry in entries:
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if source.endswith("cmake_pch.hxx.cxx") or source.endswith("cmake_pch.hxx.c"):
            continue
        members = [source]
        if re.search(r"/Unity/unity_[^/]*$", source):
            with open(source, encoding="utf-8") as f:
                members = re.findall(r'^#include "([^"]+)"', f.read(), re.M)
        for member in members:
            table.setdefault(os.path.normpath(member), (entry["directory"], args, entry["file"]))
    return table


def standalone_command(args, named, source):
    """The batch's command for one file alone: no launcher, no output or
    dependency files, no precompiled header, syntax only."""
    out = []
    skip = 0
    words = list(args)
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    for i, word in enumerate(words):
        if skip:
            skip -= 1
            continue
        if word in ("-o", "-MF", "-MT", "-MQ"):
            skip = 1
            continue
        if word == "-include" and i + 1 < len(words) and "cmake_pch" in words[i + 1]:
            skip = 1
            continue
        if word in ("-c", "-MD", "-MMD", "-Winvalid-pch", "-fpch-preprocess") or word == named:
            continue
        out.append(word)
    return out + ["-fsyntax-only", source]


def git_names(*args):
    return subprocess.run(["git", "-C", HERE] + list(args) + ["--", "*.cpp", "*.c"], check=True,
                          capture_output=True, text=True).stdout.split("\n")


def recent_sources(hours):
    """Files changed and not committed yet, then those changed by the commits
    of `hours` before HEAD's commit, newest first."""
    head = subprocess.run(["git", "-C", HERE, "log", "-1", "--format=%cI", "HEAD"], check=True,
                          capture_output=True, text=True).stdout.strip()
    since = datetime.datetime.fromisoformat(head) - datetime.timedelta(hours=hours)
    names = git_names("diff", "--name-only", "HEAD")
    names += git_names("log", "--since=" + since.isoformat(), "--format=", "--name-only", "HEAD")
    chosen = []
    for name in names:
        path = os.path.normpath(os.path.join(HERE, name)) if name else ""
        if path and path not in chosen and os.path.isfile(path):
            chosen.append(path)
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("files", nargs="*")
    parser.add_argument("--hours", type=float, default=24.0)
    parser.add_argument("--max", type=int, default=40)
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    options = parser.parse_intermixed_args()

    table = compile_table(options.build)
    if options.files:
        files = [os.path.normpath(os.path.abspath(f)) for f in options.files]
        unknown = [f for f in files if f not in table]
        if unknown:
            print("check-standalone: not compiled by the build: " + " ".join(unknown), file=sys.stderr)
            return 2
    else:
        # Files of no target of this build (a benchmark in a build without
        # them) are passed over.
        try:
            changed = recent_sources(options.hours)
        except (OSError, subprocess.CalledProcessError):
            print("check-standalone: no git history here, nothing to check")
            return 0
        files = [f for f in changed if f in table][:options.max]

    def check(path):
        directory, args, named = table[path]
        result = subprocess.run(standalone_command(args, named, path), cwd=directory,
                                capture_output=True, text=True)
        return path, result.returncode, result.stdout + result.stderr

    start = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs)) as pool:
        for path, status, output in pool.map(check, files):
            if status != 0:
                failed.append(path)
                print(output, end="", file=sys.stderr)
    seconds = time.monotonic() - start
    for path in failed:
        print("check-standalone: %s does not compile on its own" % os.path.relpath(path, HERE),
              file=sys.stderr)
    print("check-standalone: %d of %d files compile on their own (%.0f s)"
          % (len(files) - len(failed), len(files), seconds))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
