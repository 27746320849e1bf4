"""Binary archives of a matrix of spectra against numpy's save and load.

A matrix of ARRAYS x SPECTRA spectra (x, y and e of BINS bins each) is saved
and loaded as one binary archive and as a split set of PARTS child parts; the
same numbers, as one float64 array, go through numpy.save and numpy.load in
the same script. Figures are payload megabytes (the doubles of x, y and e) per
second and the ratio of the archive's time to numpy's (below 2 is the target).

A single timing of a file write or read swings by a factor of several with
the page cache and the disk's write-back, for numpy as for us, so every save
and load runs ROUNDS times, the three writers taking turns within a round and
each writing a new file. The figures are the medians; the two last columns
give the ratios of the best rounds as well, the surer guide when other work
shares the machine.

    bench_archive.py [--mb SIZE] [--parts N] [--rounds ROUNDS] [--dir DIR]

SIZE is the payload in MB (default 256). Files are written to DIR (default: a
new folder in the system's temporary folder) and removed at the end.
"""
import argparse
import os
import shutil
import statistics
import tempfile

import numpy as np

import KoltaCore as K
from benchtime import timed

BINS = 1000
SPECTRA = 100


def build(mb):
    per_spectrum = (3 * BINS + 1) * 8
    arrays = max(1, int(mb * 1e6 // (per_spectrum * SPECTRA)))
    x = np.linspace(0.0, 40000.0, BINS + 1)
    y = np.random.default_rng(1).random(BINS) * 100.0
    e = np.sqrt(y)
    a = K.ElementContainerArray()
    for i in range(SPECTRA):
        ec = K.ElementContainer()
        ec.Add("TOF", K.VecDouble(x.tolist()), "microsecond")
        ec.Add("Intensity", K.VecDouble((y + i).tolist()), "counts")
        ec.Add("Error", K.VecDouble(e.tolist()), "counts")
        ec.SetKeys("TOF", "Intensity", "Error")
        ec.AddToHeader("pixel", i)
        a.Add(ec)
    m = K.ElementContainerMatrix()
    for _ in range(arrays):
        m.Add(a)
    numbers = np.empty((arrays, SPECTRA, 3 * BINS + 1))
    numbers[:, :, : BINS + 1] = x
    numbers[:, :, BINS + 1 : 2 * BINS + 1] = y + np.arange(SPECTRA)[:, None]
    numbers[:, :, 2 * BINS + 1 :] = e
    return m, numbers, arrays * SPECTRA * per_spectrum / 1e6


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mb", type=float, default=256.0)
    p.add_argument("--parts", type=int, default=8)
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--dir", default=None)
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="kolta-bench-archive-", dir=args.dir)
    try:
        m, numbers, mb = build(args.mb)
        print("matrix: %d arrays x %d spectra x %d bins, %.0f MB of doubles; median of %d rounds"
              % (m.PutSize(), SPECTRA, BINS, mb, args.rounds))
        whole = os.path.join(work, "whole.bin")
        split = os.path.join(work, "split.bin")
        npy = os.path.join(work, "numbers.npy")

        def clear():
            for f in os.listdir(work):
                os.remove(os.path.join(work, f))

        def save_numpy():
            np.save(npy, numbers)

        def load_numpy():
            return np.load(npy)

        def check_numpy(back):
            assert np.array_equal(back, numbers)

        def save_whole():
            w = K.WriteSerializationFileBinary(whole)
            w.Save(m)
            del w

        def save_split():
            w = K.WriteSerializationFileBinary(split)
            w.SplitSave(m, args.parts)
            del w

        def load_whole():
            return K.ReadSerializationFileBinary(whole).LoadElementContainerMatrix()

        def load_split():
            return K.ReadSerializationFileBinary(split).SplitLoadElementContainerMatrix()

        def check_matrix(loaded):
            probe = loaded.PutPointer(loaded.PutSize() - 1).PutPointer(SPECTRA - 1)
            assert loaded.PutSize() == m.PutSize() and probe.PutY()[0] == numbers[-1, -1, BINS + 1]

        methods = (("numpy", save_numpy, load_numpy, check_numpy),
                   ("whole", save_whole, load_whole, check_matrix),
                   ("split %d" % args.parts, save_split, load_split, check_matrix))
        times = {name: ([], []) for name, _, _, _ in methods}
        for _ in range(args.rounds):
            clear()
            for name, save, load, check in methods:
                t_save, _ = timed(save)
                t_load, loaded = timed(load)
                check(loaded)
                del loaded
                times[name][0].append(t_save)
                times[name][1].append(t_load)
        median = {name: (statistics.median(s), statistics.median(l)) for name, (s, l) in times.items()}
        best = {name: (min(s), min(l)) for name, (s, l) in times.items()}
        np_save, np_load = median["numpy"]
        np_best_save, np_best_load = best["numpy"]
        print("%-10s %10s %10s %8s %8s %8s %8s" % ("", "save MB/s", "load MB/s", "save x", "load x", "best s x",
                                                 "best l x"))
        for name, _, _, _ in methods:
            t_save, t_load = median[name]
            b_save, b_load = best[name]
            print("%-10s %10.0f %10.0f %8.2f %8.2f %8.2f %8.2f" % (name, mb / t_save, mb / t_load, t_save / np_save,
                                                                t_load / np_load, b_save / np_best_save,
                                                                b_load / np_best_load))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
