"""Raw binary files of a matrix of spectra against numpy, and header search.

Saving and reading one named vector of a matrix of S spectra x B values with
ElementContainerMatrix.SaveToBinFile / ReadBinFile against numpy's tofile /
fromfile of the same values: best time of a few runs, and the peak resident
memory that each operation adds (VmHWM, reset right before the operation, in
a fresh subprocess per case) against the data size S * B * 8 bytes.
Then the header search of one Int4 key over a matrix of S spectra.

Usage: bench_arrayfiles.py [SPECTRA [BINS [REPEAT]]]   (default 100000 1000 3)
"""
import json
import os
import subprocess
import sys
import tempfile
import time
from benchtime import proc_status, reset_peak

PER_ARRAY = 1000  # spectra per array of the matrix


def sizes_of(spectra, bins):
    sizes = []
    left = spectra
    while left > 0:
        n = min(PER_ARRAY, left)
        sizes += [n] + [bins] * n
        left -= n
    return sizes


def measure(op, repeat):
    """Best time of op(); extra peak RSS (bytes) over the RSS before it."""
    best, extra = float("inf"), 0
    for _ in range(repeat):
        before = proc_status("VmRSS")
        reset_peak()
        t0 = time.perf_counter()
        op()
        best = min(best, time.perf_counter() - t0)
        extra = max(extra, proc_status("VmHWM") - before)
    return best, extra


def child(case, src, dst, spectra, bins, repeat):
    import numpy as np
    import KoltaCore as K

    sizes = sizes_of(spectra, bins)
    if case == "numpy-write":
        data = np.fromfile(src)
        t, extra = measure(lambda: data.tofile(dst), repeat)
    elif case == "numpy-read":
        holder = []

        def op():
            holder.clear()
            holder.append(np.fromfile(src))
        t, extra = measure(op, repeat)
    elif case == "kolta-read":
        holder = []

        def op():
            holder.clear()
            m = K.ElementContainerMatrix()
            m.ReadBinFile(src, K.VecUInt4(sizes), "Intensity")
            holder.append(m)
        t, extra = measure(op, repeat)
        assert holder[0].PutSize() == len(sizes) - spectra
    elif case == "kolta-save":
        m = K.ElementContainerMatrix()
        m.ReadBinFile(src, K.VecUInt4(sizes), "Intensity")
        got = []
        t, extra = measure(lambda: got.append(m.SaveToBinFile("Intensity", dst)), repeat)
        assert list(got[-1]) == sizes
    print(json.dumps({"time": t, "extra": extra}))


def run_child(case, src, dst, spectra, bins, repeat, tunables=None):
    env = dict(os.environ)
    if tunables:
        env["GLIBC_TUNABLES"] = tunables
    out = subprocess.run([sys.executable, __file__, "--child", case, src, dst, str(spectra), str(bins), str(repeat)],
                         check=True, capture_output=True, text=True, env=env).stdout
    return json.loads(out.strip().splitlines()[-1])


def bench_files(spectra, bins, repeat, tmp):
    import numpy as np

    data_bytes = spectra * bins * 8
    src = os.path.join(tmp, "source.bin")
    rng = np.random.default_rng(1)
    rng.random(spectra * bins).tofile(src)
    ours = os.path.join(tmp, "kolta.bin")
    peer = os.path.join(tmp, "numpy.bin")
    res = {c: run_child(c, src, ours if c.startswith("kolta") else peer, spectra, bins, repeat)
           for c in ("numpy-write", "kolta-save", "numpy-read", "kolta-read")}
    # numpy asks for 2 MiB pages for its large arrays; glibc gives the heap
    # that holds the spectra's vectors 2 MiB pages only when told at start.
    huge = "glibc.malloc.hugetlb=1"
    res.update({c + " " + huge: run_child(c, src, ours, spectra, bins, repeat, huge) for c in ("kolta-save", "kolta-read")})
    same = os.path.getsize(ours) == os.path.getsize(peer) and \
        np.array_equal(np.fromfile(ours), np.fromfile(peer))
    print(f"matrix {spectra} spectra x {bins} values, data {data_bytes / 2**20:.0f} MiB, best of {repeat}; "
          f"files identical: {same}")
    for ours_case, peer_case, label in (("kolta-save", "numpy-write", "SaveToBinFile"),
                                        ("kolta-read", "numpy-read", "ReadBinFile")):
        o, p = res[ours_case], res[peer_case]
        print(f"  {label:13s} {o['time'] * 1e3:9.1f} ms, added peak {o['extra'] / data_bytes:5.2f} x data"
              f" | numpy {'tofile' if peer_case == 'numpy-write' else 'fromfile'} {p['time'] * 1e3:9.1f} ms, added peak {p['extra'] / data_bytes:5.2f} x data"
              f" | time ratio {o['time'] / p['time']:5.2f} (target <= 1.5), peak target < 2 x data")
        h = res[ours_case + " " + huge]
        print(f"    with GLIBC_TUNABLES={huge}: {h['time'] * 1e3:9.1f} ms, added peak {h['extra'] / data_bytes:5.2f} x data"
              f" | time ratio {h['time'] / p['time']:5.2f}")
    for f in (src, ours, peer):
        os.remove(f)


def bench_search(spectra, repeat):
    import KoltaCore as K

    m = K.ElementContainerMatrix()
    left, base = spectra, 0
    while left > 0:
        n = min(PER_ARRAY, left)
        a = K.ElementContainerArray()
        for i in range(n):
            ec = K.ElementContainer()
            ec.AddToHeader("DETID", base + i)
            ec.AddToHeader("LABEL", "pixel")
            ec.Add("Intensity", K.VecDouble([1.0]))
            a.Add(ec)
        m.AddPointer(a)
        left -= n
        base += n
    s = K.SearchInHeader(m)
    hits = []
    t, _ = measure(lambda: hits.append(s.Search("DETID", 100, 199)), repeat)
    assert len(s.PutResults()) == min(100, max(0, spectra - 100))

    def script_loop():
        found = []
        for i, arr in enumerate(m):
            for j, ec in enumerate(arr):
                h = ec.PutHeaderPointer()
                if h.CheckKey("DETID") and 100 <= h.PutInt4("DETID") <= 199:
                    found.append((i, j))
        hits.append(found)
    tp, _ = measure(script_loop, 1)
    print(f"header search of one Int4 key over {spectra} spectra: {t * 1e3:8.2f} ms, "
          f"{t / spectra * 1e9:7.1f} ns per spectrum | a script's loop over the headers "
          f"{tp / spectra * 1e9:8.1f} ns per spectrum, ratio {t / tp:6.3f}")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        case, src, dst, spectra, bins, repeat = sys.argv[2:8]
        child(case, src, dst, int(spectra), int(bins), int(repeat))
        return
    spectra = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
    bins = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    with tempfile.TemporaryDirectory() as tmp:
        bench_files(spectra, bins, repeat, tmp)
    bench_search(spectra, repeat)


if __name__ == "__main__":
    main()
