#!/usr/bin/env python3
"""The largest anonymous resident set of a program while it runs, in KB:
its own memory, without the pages of the files it maps (which the kernel
may map two megabytes at a time from a file's cache, whatever the program
asks for).

    python3 bench/peak_anonymous.py PROGRAM [ARGUMENT...] < INPUT

The program gets this one's standard input, and its output goes to
/dev/null. Linux keeps no high-water mark of the anonymous set alone, so it
is read from /proc every half millisecond; the program's buffers are all
taken at its start and held to its end, so a look that misses a moment
misses nothing that lasts.
"""
import subprocess
import sys
import time


def anonymous_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("RssAnon:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def main():
    program = subprocess.Popen(sys.argv[1:], stdin=sys.stdin, stdout=subprocess.DEVNULL)
    peak = 0
    while program.poll() is None:
        peak = max(peak, anonymous_kb(program.pid))
        time.sleep(0.0005)
    print(peak)


if __name__ == "__main__":
    main()
