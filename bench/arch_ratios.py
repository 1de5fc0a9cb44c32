#!/usr/bin/python3
"""A Google Benchmark program of several build folders side by side: the first folder's
(this machine's own architecture) and each cross build's under its user-mode emulator, with
each figure as a ratio to the first folder's. Emulated time is not the board's real time: the
ratios show where one architecture departs from the others (a benchmark many times slower
than its neighbours on one of them), not how fast a Raspberry Pi is.

Usage: arch_ratios.py PROGRAM BUILD [BUILD...] [-- BENCHMARK-ARGUMENTS...]
  PROGRAM   the benchmark's path inside a build folder, for example bench/matcher_bench
  BUILD     a build folder; a cross build (cmake/linux-cross.cmake) runs under its emulator
"""
import json
import os
import re
import subprocess
import sys


def cache_value(build, name):
    """A value of the build folder's CMake cache, or None."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as cache:
            for line in cache:
                match = re.match(r"%s:[A-Z]+=(.*)$" % re.escape(name), line.strip())
                if match:
                    return match.group(1)
    except OSError:
        pass
    return None


def run(build, program, arguments):
    """The folder's name and the benchmark's real time per iteration in ns, by name."""
    command = [os.path.join(build, program), "--benchmark_format=json"] + arguments
    emulator = cache_value(build, "KELVANE_QEMU_USER_PROGRAM")
    if cache_value(build, "CMAKE_TOOLCHAIN_FILE") and emulator and "NOTFOUND" not in emulator:
        command.insert(0, emulator)
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("arch_ratios: %s failed:\n%s" % (" ".join(command), done.stderr))
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    times = {}
    for b in json.loads(done.stdout)["benchmarks"]:
        times[b["name"]] = b["real_time"] * scale[b.get("time_unit", "ns")]
    return os.path.basename(os.path.normpath(build)), times


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        at = args.index("--")
        args, extra = args[:at], args[at + 1:]
    if len(args) < 2:
        sys.exit(__doc__)
    program, builds = args[0], args[1:]
    runs = [run(b, program, extra) for b in builds]
    names = list(runs[0][1])
    head = "%-40s %14s" % ("benchmark (real time, ns)", runs[0][0])
    for folder, _ in runs[1:]:
        head += " %14s %8s" % (folder, "ratio")
    print(head)
    for name in names:
        base = runs[0][1][name]
        line = "%-40s %14.0f" % (name, base)
        for _, times in runs[1:]:
            t = times.get(name)
            line += " %14s %8s" % (("%.0f" % t, "%.1f" % (t / base)) if t else ("-", "-"))
        print(line)


if __name__ == "__main__":
    main()
