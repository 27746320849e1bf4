"""Tells whether a C++ call lets go of the interpreter lock.

With a switch interval longer than any test, the testing thread never hands
the lock over between bytecodes, and the ticker hands it back at once by
sleeping; so a tick inside a call means the call let go of the lock. A loaded
machine may keep the ticker off a processor for a whole call, so callers
repeat a call until a tick is seen inside; a call that holds the lock never
lets one in, however often."""

import sys
import threading
import time


class Ticker:
    def __init__(self):
        self.ticks = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run)

    def _run(self):
        while not self._stop.is_set():
            self.ticks.append(time.perf_counter())
            time.sleep(0.0005)

    def __enter__(self):
        self._interval = sys.getswitchinterval()
        sys.setswitchinterval(1000.0)
        self._thread.start()
        time.sleep(0.01)  # the ticker runs
        assert self.ticks
        assert self.inside(self._busy) == (True, 0), "held by Python code, the lock reaches no other thread"
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()
        sys.setswitchinterval(self._interval)
        return False

    @staticmethod
    def _busy():
        end = time.perf_counter() + 0.05
        while time.perf_counter() < end:
            pass
        return True

    def inside(self, call):
        """The call's result and the ticks that fell inside it."""
        t0 = time.perf_counter()
        result = call()
        t1 = time.perf_counter()
        return result, sum(1 for x in self.ticks if t0 < x < t1)


def ticks_during(call):
    """Runs call while another thread notes the time as fast as it can, the
    switch interval left as it is: the call's result, how long it took and
    how many ticks fell inside it. A call that lets go of the lock for its
    whole length leaves thousands; one that holds it, a handful."""
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.perf_counter())

    t = threading.Thread(target=tick)
    t.start()
    while not ticks:
        time.sleep(0.001)
    try:
        start = time.perf_counter()
        result = call()
        end = time.perf_counter()
    finally:
        stop.set()
        t.join()
    return result, end - start, sum(1 for x in ticks if start < x < end)
