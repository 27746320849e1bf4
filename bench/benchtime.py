"""The benchmarks' own measures, shared by the scripts beside it: the wall
time of a call (once, or over rounds), the processor time of this process,
and its memory as /proc/self/status, /proc/meminfo and getrusage give it.

Imported by the bench scripts beside it (their folder is first on sys.path
when they run)."""
import os
import resource
import time


def timed(fn):
    """(seconds, result) of one call."""
    t0 = time.perf_counter()
    result = fn()
    return time.perf_counter() - t0, result


def rounds(fn, n):
    """(the seconds of each of n calls, the last call's result)."""
    times = []
    result = None
    for _ in range(n):
        t0 = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - t0)
    return times, result


def best(fn, n):
    """(the shortest of n calls in seconds, the last call's result)."""
    times, result = rounds(fn, n)
    return min(times), result


def best_time(fn, n):
    """The shortest of n calls, in seconds."""
    return best(fn, n)[0]


def cpu_seconds():
    """Processor time of this process so far, user and system."""
    t = os.times()
    return t.user + t.system


def proc_status(key):
    """A size line of /proc/self/status (VmRSS, VmHWM, ...) in bytes; 0 when
    the line is not there."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) * 1024
    return 0


def mem_available():
    """Memory the system can still give, in bytes; 0 when not told."""
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    return 0


def reset_peak():
    """Starts a new peak-memory measure (VmHWM) from the current size; False
    where the system does not allow it, and the peak stays the process's
    lifetime peak, which can only overstate."""
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        return True
    except OSError:
        return False


def peak_rss():
    """The process's largest resident size so far, in bytes (getrusage)."""
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
