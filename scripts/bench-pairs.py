#!/usr/bin/env python3
"""Runs the paired benchmarks of the given benchmark programs and prints, for
each pair, the project's time over the bare library's.

A pair is two benchmarks named "<row>/Project" and "<row>/Bare". Both sides run
in one program, repetitions interleaved at random so that the machine's load
falls on both alike; the ratio is that of the median times per iteration, or
of the fastest repetitions with --statistic min (on a machine whose speed
jumps between runs, noise only ever adds time, so the fastest runs of both
sides are the ones that compare).
A pair registered with real time (its run name ends in "/real_time", as for
work that other threads do) is compared on real time, every other pair on
the time chosen with --time. Programs without pairs are passed over.

    scripts/bench-pairs.py build/bench/bench/foundation/foundation_bench ...
    scripts/bench-pairs.py --repetitions 9 --cpus 4,5 <programs>
    scripts/bench-pairs.py <programs> -- --benchmark_min_time=0.5
    scripts/bench-pairs.py --statistic min --repetitions 15 <programs>
"""

import argparse
import json
import re
import statistics
import subprocess
import sys


def run(program, repetitions, cpus, extra):
    command = [
        program,
        "--benchmark_filter=/(Project|Bare)(/|$)",
        f"--benchmark_repetitions={repetitions}",
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=false",
        "--benchmark_format=json",
    ] + extra
    if cpus:
        command = ["taskset", "-c", cpus] + command
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    # A program none of whose benchmarks match writes no report at all.
    if not result.stdout.strip():
        return []
    return json.loads(result.stdout).get("benchmarks", [])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--cpus", default="", help="taskset CPU list, e.g. 4,5")
    parser.add_argument("--time", choices=["cpu_time", "real_time"], default="cpu_time")
    parser.add_argument("--statistic", choices=["median", "min"], default="median")
    # Everything after "--" goes to the benchmark programs unchanged.
    argv = sys.argv[1:]
    extra = argv[argv.index("--") + 1 :] if "--" in argv else []
    own = argv[: argv.index("--")] if "--" in argv else argv
    arguments = parser.parse_args(own)
    arguments.extra = extra

    times = {}
    real = set()
    for program in arguments.programs:
        for entry in run(program, arguments.repetitions, arguments.cpus, arguments.extra):
            if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
                continue
            # Settings such as "/min_time:2.000" follow the side's name.
            match = re.match(r"(.*)/(Project|Bare)(/.*)?$", entry["run_name"])
            if match:
                settings = match.group(3) or ""
                field = "real_time" if settings.endswith("/real_time") else arguments.time
                times.setdefault((match.group(1), match.group(2)), []).append(entry[field])
                if field == "real_time":
                    real.add(match.group(1))

    rows = sorted({row for row, _ in times})
    pick = statistics.median if arguments.statistic == "median" else min
    print(f"{'pair':32} {'project':>12} {'bare':>12} {'ratio':>7}  ({arguments.time}, {arguments.statistic} of runs)")
    for row in rows:
        project, bare = times.get((row, "Project")), times.get((row, "Bare"))
        if not project or not bare:
            print(f"{row:32} incomplete")
            continue
        p, b = pick(project), pick(bare)
        note = ", real time" if row in real else ""
        print(f"{row:32} {p:12.1f} {b:12.1f} {p / b:6.2f}x  (n={len(project)}, {len(bare)}{note})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
