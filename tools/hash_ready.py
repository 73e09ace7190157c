#!/usr/bin/env python3
"""Times a Vesk binary through a pipe: setoption Hash to readyok, then ucinewgame
to readyok on the new table and again after a short search; shows any info string.

    tools/hash_ready.py build/vesk 1024 4096 8192
"""
import subprocess
import sys
import time


def main():
    binary = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [1024, 4096, 8192]
    for mb in sizes:
        p = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

        def send(line):
            p.stdin.write(line + "\n")
            p.stdin.flush()

        def until(prefix):
            lines = []
            while True:
                line = p.stdout.readline()
                if not line:
                    return lines
                lines.append(line.rstrip("\n"))
                if line.startswith(prefix):
                    return lines

        def timed(*commands):
            start = time.monotonic()
            for c in commands:
                send(c)
            out = until("readyok")
            return time.monotonic() - start, out

        send("uci")
        until("uciok")
        timed("setoption name Large memory pages value false", "isready")
        ready, out = timed("setoption name Hash value %d" % mb, "isready")
        fresh, _ = timed("ucinewgame", "isready")
        send("position startpos")
        send("go depth 12")
        until("bestmove")
        used, _ = timed("ucinewgame", "isready")
        send("quit")
        p.wait()
        info = [line for line in out if line.startswith("info")]
        print("Hash %5d MB: setoption->readyok %.3f s, ucinewgame %.3f s (new table) %.3f s (after a search) %s"
              % (mb, ready, fresh, used, " ".join(info)))


if __name__ == "__main__":
    main()
