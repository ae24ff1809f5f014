#!/usr/bin/env python3
"""Headless race speed beside SuperTuxKart, measured in one run.

Runs a 4-car 3-lap headless AI race of our game and of SuperTuxKart 1.4 on three pairs of tracks,
both pinned to the same core, alternating (ours, theirs, ours, theirs, ...), and prints for each
pair the median of the runs:

  speed     race seconds per wall second of the whole process (start-up and loading included);
            the race lasts until its last car finishes (ours: the slowest car's lap times summed;
            theirs: the "max" of its profile line)
  ratio     our speed over theirs, taken run pair by run pair
  peak RSS  the process's own peak resident memory
  start-up  ours: a headless run of one race frame, load included; theirs: the process's wall time
            less its race loop ("Number of frames: N time T")

SuperTuxKart comes from Debian (package supertuxkart, installed here when missing). It is large,
so this is run by hand, never by the tests. Usage:

  bench/race_speed.py [--quorvel build/release/game/quorvel] [--runs 3] [--cpu 2]
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# (our map index, SuperTuxKart track): a map of each of our groups beside one of theirs.
PAIRS = [(0, "lighthouse"), (5, "zengarden"), (11, "cocoa_temple")]
STK = "/usr/games/supertuxkart"


def ensure_reference():
    if os.path.exists(STK):
        return
    cmd = ["apt-get", "install", "-y", "supertuxkart"]
    if os.geteuid() != 0:
        if not shutil.which("sudo"):
            sys.exit("SuperTuxKart is missing; install it with: " + " ".join(cmd))
        cmd = ["sudo"] + cmd
    print("installing the reference game:", " ".join(cmd), flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    if subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL).returncode != 0 or not os.path.exists(STK):
        sys.exit("could not install supertuxkart")


def run(cmd, cpu, env=None):
    """Runs cmd pinned to `cpu`; returns (wall seconds, peak RSS in MiB, exit code, output)."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        proc = subprocess.Popen(["taskset", "-c", str(cpu)] + cmd, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    return wall, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status), text


def ours(quorvel, prefs, cpu, map_index, seed):
    wall, rss, code, text = run([quorvel, "--headless", "--seed", str(seed), "--prefs", prefs,
                                 "--log-level", "error", "race", "--quick", str(map_index), "0",
                                 "--autopilot", "--report"], cpu)
    line = next((l for l in text.splitlines() if l.startswith("{")), None)
    if code != 0 or line is None:
        sys.exit(f"our race on map {map_index} failed (exit {code}):\n{text[-2000:]}")
    report = json.loads(line)
    race = max(sum(c["lapTimes"]) for c in report["cars"])
    return race, wall, rss


def theirs(cpu, track, home):
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home)
    wall, rss, code, text = run([STK, "--no-graphics", "--profile-laps=3", "--numkarts=4", f"--track={track}",
                                 "--mode=0", "--difficulty=2"], cpu, env)
    race = re.search(r"profile: min\s+([0-9.]+)\s+max\s+([0-9.]+)", text)
    loop = re.search(r"Number of frames: \d+ time ([0-9.]+)", text)
    if code != 0 or not race:
        sys.exit(f"SuperTuxKart on {track} failed (exit {code}):\n{text[-2000:]}")
    return float(race.group(2)), wall, rss, wall - float(loop.group(1)) if loop else float("nan")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quorvel", default=os.path.join(here, "..", "build", "release", "game", "quorvel"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if not os.access(args.quorvel, os.X_OK):
        sys.exit(f"{args.quorvel} is not built: cmake --preset release && cmake --build build/release")
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    ensure_reference()

    work = tempfile.mkdtemp(prefix="race_speed.")
    prefs = os.path.join(work, "prefs.db")
    # One untimed run of each first: the reference writes its settings on its first start.
    ours(args.quorvel, prefs, args.cpu, PAIRS[0][0], args.seed)
    theirs(args.cpu, PAIRS[0][1], work)
    print(f"one core ({args.cpu}), {args.runs} alternating runs a pair, medians; speed = race s / wall s")
    print(f"{'pair':<22} {'ours':>8} {'theirs':>8} {'ratio':>7} {'our RSS':>9} {'their RSS':>10}")
    worst = None
    startups_theirs = []
    for map_index, track in PAIRS:
        ratios, our_speed, their_speed, our_rss, their_rss = [], [], [], [], []
        for _ in range(args.runs):
            race, wall, rss = ours(args.quorvel, prefs, args.cpu, map_index, args.seed)
            t_race, t_wall, t_rss, t_start = theirs(args.cpu, track, work)
            our_speed.append(race / wall)
            their_speed.append(t_race / t_wall)
            ratios.append(our_speed[-1] / their_speed[-1])
            our_rss.append(rss)
            their_rss.append(t_rss)
            startups_theirs.append(t_start)
        ratio = statistics.median(ratios)
        worst = ratio if worst is None else min(worst, ratio)
        print(f"{'map ' + str(map_index) + ' / ' + track:<22} {statistics.median(our_speed):>7.0f}x "
              f"{statistics.median(their_speed):>7.0f}x {ratio:>6.1f}x {max(our_rss):>6.1f} MB "
              f"{max(their_rss):>7.1f} MB", flush=True)

    startups = []
    for _ in range(max(args.runs, 3)):
        wall, _, code, text = run([args.quorvel, "--headless", "--prefs", prefs, "--log-level", "error",
                                   "--frames", "1", "race", "--quick", "0", "0"], args.cpu)
        if code != 0:
            sys.exit(f"our one-frame run failed (exit {code}):\n{text[-2000:]}")
        startups.append(wall)
    print(f"start-up: ours {statistics.median(startups):.3f} s, theirs {statistics.median(startups_theirs):.3f} s")
    print(f"lowest ratio {worst:.1f}x")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
