"""What a running process costs while it should sleep, read from /proc: the
context switches of its main thread and of all its threads (each one a
wake-up), how many threads it has, and its CPU time. Shared by
bench/window_idle.py and bench/terminal_idle.py."""

import os

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def switches(pid):
    """Context switches of the main thread and of all threads, and the threads."""
    main = total = threads = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        count = 0
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches",
                                        "nonvoluntary_ctxt_switches")):
                        count += int(line.split()[1])
        except FileNotFoundError:
            continue  # a thread that just ended
        threads += 1
        total += count
        if task == str(pid):
            main = count
    return main, total, threads


def cpu_seconds(pid):
    """User and system time so far, in seconds."""
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICKS  # utime + stime
