#!/usr/bin/env python3
"""Time-to-depth benchmark of the parallel search.

Searches every position of an EPD file to a fixed depth with the engine
started for each process count, from a cleared hash each time, and prints
per count the total time, the speed-up against one process, the node total
and the nodes per second (node totals are those of the engine's last info line
per position: all processes), then the geometric mean of the positions' times
and the speed-up by it.  The sum is ruled by the few positions whose search
grows most from run to run; the mean weighs every position alike and varies
less between runs.

A single run says little: the same build's sum can take twice as long from
one run to the next, when a position's search happens to discover a deeper
line (and re-search it with a widened window) at the depth asked for or
not.  With --runs N the whole series runs N times in turn, and a last table
gives per count the means over the runs: of the times and nodes, of each
run's speed-ups, and the least and largest sum.

Usage: tools/bench_smp.py [--engine build/vesk] [--epd tests/data/bench.epd]
                          [--depth 14] [--processes 1,2,4,8] [--cpus LIST] [--hash MB]
                          [--runs N] [--verbose]

With --cpus (a taskset list such as 4-14) the engine starts on those
processors only; its processes run anywhere among them.
"""
import argparse
import math
import subprocess
import sys
import time


def run(engine, fens, depth, processes, cpus, hash_mb=0, verbose=False):
    command = ["taskset", "-c", cpus, engine] if cpus else [engine]
    p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        p.stdin.write(line + "\n")
        p.stdin.flush()

    def until(prefix):
        last_nodes = 0
        for line in p.stdout:
            words = line.split()
            if "nodes" in words and words[0] == "info":
                last_nodes = int(words[words.index("nodes") + 1])
            if line.startswith(prefix):
                return last_nodes
        sys.exit("engine ended early")

    send("uci")
    until("uciok")
    send("setoption name Threads value %d" % processes)
    if hash_mb:
        send("setoption name Hash value %d" % hash_mb)
    send("isready")
    until("readyok")
    total_time = 0.0
    total_nodes = 0
    log_sum = 0.0
    for fen in fens:
        send("ucinewgame")
        send("position fen " + fen)
        send("isready")
        until("readyok")
        start = time.monotonic()
        send("go depth %d" % depth)
        nodes = until("bestmove")
        spent = time.monotonic() - start
        if verbose:
            print("  %d processes, position %2d: %7.2f s %12d nodes" % (processes, fens.index(fen) + 1, spent, nodes))
        total_nodes += nodes
        total_time += spent
        log_sum += math.log(max(spent, 0.001))
    send("quit")
    p.wait()
    return total_time, total_nodes, math.exp(log_sum / len(fens)) if fens else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--engine", default="build/vesk")
    ap.add_argument("--epd", default="tests/data/bench.epd")
    ap.add_argument("--depth", type=int, default=14)
    ap.add_argument("--processes", default="1,2,4,8,12")
    ap.add_argument("--cpus", default="")
    ap.add_argument("--hash", type=int, default=0, help="hash table MB (default: the engine's)")
    ap.add_argument("--runs", type=int, default=1, help="run the series so many times, then the means")
    ap.add_argument("--verbose", action="store_true", help="time and nodes of every position")
    args = ap.parse_args()
    fens = []
    with open(args.epd) as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4:
                fens.append(" ".join(fields[:4]) + " 0 1")
    counts = [int(n) for n in args.processes.split(",")]
    print("%d positions, depth %d%s" % (len(fens), args.depth, ", hash %d MB" % args.hash if args.hash else ""))
    header = "%9s %9s %8s %14s %12s %10s %8s" % (
        "processes", "time s", "speed-up", "nodes", "nodes/s", "geomean s", "speed-up")
    print(header)
    runs = max(1, args.runs)
    results = {n: [] for n in counts}  # per count: (time, nodes, geomean, speed-up, mean speed-up)
    for r in range(runs):
        if runs > 1:
            print("run %d of %d" % (r + 1, runs), flush=True)
        base = base_mean = None
        for n in counts:
            t, nodes, mean = run(args.engine, fens, args.depth, n, args.cpus, args.hash, args.verbose)
            if base is None:
                base, base_mean = t, mean
            speed, mean_speed = base / t if t else 0, base_mean / mean if mean else 0
            results[n].append((t, nodes, mean, speed, mean_speed))
            print("%9d %9.2f %8.2f %14d %12.0f %10.4f %8.2f" %
                  (n, t, speed, nodes, nodes / t if t else 0, mean, mean_speed), flush=True)
    if runs > 1:
        print("means of %d runs (speed-ups: the mean of each run's; least and largest sum)" % runs)
        print(header + " %17s" % "sums")
        for n in dict.fromkeys(counts):
            rows = results[n]
            k = len(rows)  # runs times the count's places in --processes
            t = sum(x[0] for x in rows) / k
            nodes = sum(x[1] for x in rows) / k
            print("%9d %9.2f %8.2f %14d %12.0f %10.4f %8.2f %8.2f-%8.2f" %
                  (n, t, sum(x[3] for x in rows) / k, nodes, nodes / t if t else 0,
                   sum(x[2] for x in rows) / k, sum(x[4] for x in rows) / k,
                   min(x[0] for x in rows), max(x[0] for x in rows)))


if __name__ == "__main__":
    main()
