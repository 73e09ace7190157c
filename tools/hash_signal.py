#!/usr/bin/env python3
"""Sends SIGTERM, SIGINT or SIGHUP (in turn) to a Vesk binary at a random moment of
a large Hash allocation and counts the tries that leave VESK objects in /dev/shm
(they are removed again).

    tools/hash_signal.py build/vesk [tries=20] [MB=4096] [longest delay in s=0.75]
"""
import glob
import os
import random
import signal
import subprocess
import sys
import time


def main():
    binary = sys.argv[1]
    tries = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    mb = int(sys.argv[3]) if len(sys.argv) > 3 else 4096
    longest = float(sys.argv[4]) if len(sys.argv) > 4 else 0.75
    signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
    random.seed(12)
    left = 0
    for i in range(tries):
        p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        p.stdout.readline()
        p.stdin.write("setoption name Large memory pages value false\nisready\n")
        p.stdin.flush()
        while p.stdout.readline().strip() != "readyok":
            pass
        p.stdin.write("setoption name Hash value %d\nisready\n" % mb)
        p.stdin.flush()
        delay = random.uniform(0.0, longest)
        time.sleep(delay)
        sig = signals[i % 3]
        p.send_signal(sig)
        rest = p.stdout.read()
        p.wait()
        found = glob.glob("/dev/shm/*VESK_*_%d*" % p.pid)
        if found:
            left += 1
            for path in found:
                os.unlink(path)
        print("try %2d: %s after %.2f s (%s), left: %s" % (
            i + 1, signal.Signals(sig).name, delay, "after readyok" if "readyok" in rest else "while allocating",
            [os.path.basename(path) for path in found]))
    print("%d of %d tries left objects in /dev/shm" % (left, tries))


if __name__ == "__main__":
    main()
