"""Run-folder discovery over 2 instrument folders x 50,000 run folders:
FindRunDataFolders(code, run) on a fresh dictionary (the data root and both
instrument folders listed) and again for the same run (answered by the
dictionary), against os.scandir of the same tree doing the same filtering
(instrument folders by name, run folders of 18 characters that begin with
the run key and are folders).

Usage: bench_velkaris_rundata.py [RUNS_PER_FOLDER]   (default 50000)
"""
import os
import shutil
import sys
import tempfile
import time

import KoltaVelkaris as V

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 50000
REPEAT = 5
CACHED_CALLS = 20000
CODE = "XUR"


def make_tree(root):
    for k, folder in enumerate(("XUR", "XUR00")):
        base = os.path.join(root, folder)
        os.mkdir(base)
        for r in range(RUNS):
            run = k * RUNS + r + 1
            os.mkdir(os.path.join(base, "%s%06d_2024%04d" % (CODE, run, r % 10000)))


def peer(root, run):
    key = "%3s%06d" % (CODE, run)
    folders = []
    for e in os.scandir(root):
        n = e.name
        if CODE in n and e.is_dir() and (len(n) == 3 or (len(n) == 5 and n[3:].isdigit())):
            folders.append(e.path)
    found = []
    for f in folders:
        for e in os.scandir(f):
            if len(e.name) == 18 and e.name.startswith(key) and e.is_dir():
                found.append(e.path)
    return sorted(found, key=lambda p: p[-7:-1], reverse=True)


def best(fn):
    times = []
    for _ in range(REPEAT):
        t0 = time.perf_counter()
        out = fn()
        times.append(time.perf_counter() - t0)
    return min(times), out


def main():
    root = tempfile.mkdtemp(prefix="velkaris-rundata-bench-")
    try:
        t0 = time.perf_counter()
        make_tree(root)
        made = time.perf_counter() - t0
        os.environ["VELKARIS_DATA_DIR"] = root
        os.environ["VELKARIS_LOG_QUIET"] = "Y"
        V.VelkarisCheckLogQuiet()
        run = RUNS // 2

        def first():
            V.VelkarisClearRunDataPathDict()
            return list(V.FindRunDataFolders(CODE, run))

        ours, found = best(first)
        theirs, expected = best(lambda: peer(root, run))
        assert found == expected, (found, expected)
        t0 = time.perf_counter()
        for _ in range(CACHED_CALLS):
            V.FindRunDataFolders(CODE, run)
        cached = (time.perf_counter() - t0) / CACHED_CALLS

        print("FindRunDataFolders, 2 instrument folders x %d run folders (tree made in %.1f s); "
              "best of %d; the machine is shared" % (RUNS, made, REPEAT))
        print("  first call (dictionary empty): ours %8.2f ms   os.scandir %8.2f ms   ours/peer %.2f"
              % (ours * 1e3, theirs * 1e3, ours / theirs))
        print("  cached call (same run again):  ours %8.2f us   (os.scandir scans again: %.0fx slower)"
              % (cached * 1e6, theirs / cached))
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
