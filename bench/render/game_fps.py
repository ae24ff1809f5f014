#!/usr/bin/env python3
"""Frames per second of the real game in a window, as a player gets them, per scene and quality.

Runs quorvel in a window on Mesa's software rasteriser pinned to one core (taskset -c CPU,
LP_NUM_THREADS=1), 1280x720, for each scene and quality level 0-3:

  race        a quick race on map 0 driven by the autopilot
  menu-first  the menu of a first run (a new save: name entry, cross-promotion popup)
  menu-back   the menu of a returning player (name given, no rewarded videos: no modal at all)

Each case runs twice, W and W+N frames (frames advance by 1/60 s, drawn as fast as they can), and
the figure is N over the difference of the two runs, so start-up and loading drop out. Two rates:
  fps      frames per CPU second of the process: the drawing thread and the driver's share one core,
           so this is what the core can do, and other work on the machine barely moves it
  wall     frames per wall second, for a quiet machine
Also the peak RSS of the longer run, and the first drawn frame: a one-frame run of the default
first scene from launch to exit (wall and CPU seconds; the CPU figure holds on a busy machine), and
what the frame adds to a run that stops before drawing (--frames 0). With several --quorvel builds the runs alternate build
by build, so both see the same machine. Needs a display (xvfb-run -a -s "-screen 0 1280x720x24").

  bench/render/game_fps.py [--quorvel A [--quorvel B]] [--cpu 3] [--frames 300] [--runs 1]
                           [--shots DIR] [--scenes race,menu-first,menu-back] [--qualities 0,1,2,3]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

SCENES = {
    "race": (["race", "--quick", "0", "0", "--autopilot"], []),
    "menu-first": (["--scene", "Menu"], []),
    "menu-back": (["--scene", "Menu", "--no-ads"], [("NamePlayer", "RACER"), ("FirstPlayername", "OK")]),
}


def run(cmd, cpu, env):
    """Runs cmd pinned to `cpu`; returns (wall s, cpu s, peak RSS MiB, exit code, output)."""
    with tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        proc = subprocess.Popen(["taskset", "-c", str(cpu)] + cmd, stdout=out, stderr=subprocess.STDOUT,
                                stdin=subprocess.DEVNULL, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        out.seek(0)
        text = out.read().decode("utf-8", "replace")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, os.waitstatus_to_exitcode(status), text


def prepare_prefs(quorvel, path, quality, keys, env):
    for suffix in ("", "-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)
    # A saved choice: the game keeps it and measures nothing of its own.
    for key, value in [("QualityGraphic", str(quality)), ("FirstQualityGraphic", "OK")] + keys:
        subprocess.run([quorvel, "--prefs", path, "prefs", "set", key, value], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def game(quorvel, prefs, frames, cpu, env, extra, shot=None):
    cmd = [quorvel, "--prefs", prefs, "--no-audio", "--seed", "1", "--log-level", "warning",
           "--window-size", "1280x720", "--dt", "0.0166667", "--frames", str(frames)]
    if shot:
        cmd += ["--screenshot", shot]
    wall, cpu_s, rss, code, text = run(cmd + extra, cpu, env)
    if code != 0:
        sys.exit(f"{' '.join(cmd + extra)} failed (exit {code}):\n{text[-2000:]}")
    return wall, cpu_s, rss


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--quorvel", action="append",
                        help="a build's quorvel, as LABEL=PATH or PATH (repeat to compare builds)")
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--frames", type=int, default=300, help="measured frames per case")
    parser.add_argument("--warmup", type=int, default=90, help="frames of the shorter run")
    parser.add_argument("--runs", type=int, default=1, help="pairs of runs per case (median)")
    parser.add_argument("--shots", help="folder for a screenshot per build, scene and quality")
    parser.add_argument("--scenes", default="race,menu-first,menu-back")
    parser.add_argument("--qualities", default="0,1,2,3")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"")
    builds = []
    for entry in args.quorvel or [os.path.join(here, "..", "..", "build", "release", "game", "quorvel")]:
        label, _, path = entry.rpartition("=")
        builds.append((label or f"build{len(builds) + 1}", path))
        if not os.access(path, os.X_OK):
            sys.exit(f"{path} is not built: cmake --preset release && cmake --build build/release")
    scenes = [name for name in args.scenes.split(",") if name in SCENES]
    qualities = [int(q) for q in args.qualities.split(",")]
    env = dict(os.environ, LP_NUM_THREADS="1", SDL_AUDIODRIVER="dummy")
    work = tempfile.mkdtemp(prefix="game_fps.")
    prefs = os.path.join(work, "prefs.db")
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    print(f"1280x720, llvmpipe, LP_NUM_THREADS=1, taskset -c {args.cpu}; {args.frames} frames after "
          f"{args.warmup}; median of {args.runs}")
    print(f"{'scene':<11} {'q':>2} " + " ".join(f"{label + ' fps':>12} {'wall':>6} {'RSS MB':>7}"
                                                  for label, _ in builds))
    for scene in scenes:
        extra, keys = SCENES[scene]
        for q in qualities:
            results = {label: ([], [], []) for label, _ in builds}
            for r in range(args.runs):
                for label, path in builds:
                    prepare_prefs(path, prefs, q, keys, env)
                    w0, c0, _ = game(path, prefs, args.warmup, args.cpu, env, extra)
                    prepare_prefs(path, prefs, q, keys, env)
                    shot = (os.path.join(args.shots, f"{label}-{scene}-q{q}.png")
                            if args.shots and r == 0 else None)
                    w1, c1, rss = game(path, prefs, args.warmup + args.frames, args.cpu, env, extra, shot)
                    fps, wall, peak = results[label]
                    fps.append(args.frames / max(c1 - c0, 1e-6))
                    wall.append(args.frames / max(w1 - w0, 1e-6))
                    peak.append(rss)
            row = f"{scene:<11} {q:>2} "
            for label, _ in builds:
                fps, wall, peak = results[label]
                row += f"{statistics.median(fps):>12.1f} {statistics.median(wall):>6.1f} {max(peak):>7.1f} "
            print(row, flush=True)

    print("first drawn frame: a one-frame run from launch to exit, and what the frame adds to no frame; "
          "median of 7")
    for label, path in builds:
        prepare_prefs(path, prefs, 3, [], env)
        draws, cpus, nones = [], [], []
        for _ in range(7):
            nones.append(game(path, prefs, 0, args.cpu, env, [])[0])
            wall, cpu_s, _ = game(path, prefs, 1, args.cpu, env, [])
            draws.append(wall)
            cpus.append(cpu_s)
        print(f"  {label}: one-frame run {1000 * statistics.median(draws):.0f} ms wall, "
              f"{1000 * statistics.median(cpus):.0f} ms CPU; the frame itself "
              f"{1000 * (statistics.median(draws) - statistics.median(nones)):.0f} ms")


if __name__ == "__main__":
    main()
