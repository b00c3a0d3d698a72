#!/usr/bin/env python3
"""Makes this machine behave like a busy, stalling one, to run the tests beside.

    scripts/stall_machine.py [--cpu N] [--hold-ms MS] [--every S] [--busy K]
                             [--seconds T] [-- COMMAND ...]

Holds processor N (default 0) still for MS milliseconds (default 150) every S
seconds (default 2) with a SCHED_FIFO spinner of the highest priority pinned to
it, which nothing else on that processor gets past, and keeps K (default 2)
ordinary processes busy. Needs root (or CAP_SYS_NICE) for SCHED_FIFO; the
kernel's real-time throttling (sched_rt_runtime_us) lets a spinner hold a
processor up to 950 ms in every second, so 150 ms passes whole.

With a COMMAND, runs it beside the load and ends with its exit status; without
one, runs for T seconds (default: until interrupted). Either way the spinner
and the busy processes end with it, however it ends.
"""
import argparse
import os
import signal
import subprocess
import sys
import time


def spin(cpu, hold, every):
    os.sched_setaffinity(0, {cpu})
    os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(os.sched_get_priority_max(os.SCHED_FIFO)))
    while True:
        time.sleep(every - hold)
        until = time.monotonic() + hold
        while time.monotonic() < until:
            pass


def busy():
    while True:
        pass


def child(work, *args):
    """A child process running `work`, ended when this process ends."""
    pid = os.fork()
    if pid == 0:
        try:
            import ctypes
            ctypes.CDLL("libc.so.6").prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
            if os.getppid() == 1:
                os._exit(0)
            work(*args)
        finally:
            os._exit(0)
    return pid


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int, default=0)
    parser.add_argument("--hold-ms", type=float, default=150)
    parser.add_argument("--every", type=float, default=2.0)
    parser.add_argument("--busy", type=int, default=2)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    children = [child(spin, args.cpu, args.hold_ms / 1000, args.every)]
    children += [child(busy) for _ in range(args.busy)]
    status = 0
    try:
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        if command:
            status = subprocess.call(command)
        elif args.seconds > 0:
            time.sleep(args.seconds)
        else:
            signal.pause()
    except KeyboardInterrupt:
        status = 130
    finally:
        for pid in children:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
