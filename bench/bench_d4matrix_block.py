"""On-disk four-dimensional matrix: 10^8 events (ten binary event lists of
10^7, 2.4 GB) into a 100 x 100 x 100 x 200 matrix (2.4 GB, three blocks).

- AllocateNewMat: MB/s against dd writing the same bytes.
- The fill of the ten lists: AddToMatFromBinFolder (all lists gathered, each
  window of cells read and written once), and AddToMatFromBin once per list
  into a second matrix (each list one pass over the matrix). MB/s of lists
  against `cat` of the lists plus `dd` writing the blocks, and against
  np.add.at into a numpy memmap of the same layout (cells in the same order,
  empty cells marked the same way); the blocks of both fills must be
  bit-identical to that per-event-order result and to each other.
- Slice2d over the whole matrix (axes 0 and 3 plotted, 1 and 2 integrated)
  against numpy.histogramdd of the same events in memory into the same bins.

Usage: bench_d4matrix_block.py [LISTS [EVENTS_PER_LIST [N0 N1 N2 N3]]]
       (default 10 10000000 100 100 100 200); needs about 3.6x the matrix
       size free on the disk of BENCH_TMP (default /tmp). BENCH_NO_ADDAT=1
       leaves out the np.add.at peer (minutes at the full size),
       BENCH_NO_PERLIST=1 the fill one list at a time.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import numpy as np

import KoltaCore as C  # noqa: F401  (the module below needs it loaded)
import KoltaVelkaris as V
from benchtime import timed


def main():
    args = [int(a) for a in sys.argv[1:]]
    lists = args[0] if len(args) > 0 else 10
    per = args[1] if len(args) > 1 else 10_000_000
    n = args[2:6] if len(args) >= 6 else [100, 100, 100, 200]
    w = 1.0
    # Ranges (min, max, width) giving exactly n bins centred on 0 .. n-1.
    ranges = [[0.0, float(k - 1), w] for k in n]
    lo = np.array([-0.5] * 4)
    mat_bytes = 12 * int(np.prod(n))
    base = tempfile.mkdtemp(prefix="d4bench-", dir=os.environ.get("BENCH_TMP", "/tmp"))
    free = shutil.disk_usage(base).free
    need = int(3.6 * mat_bytes + lists * per * 24)
    if free < need:
        print("needs %.1f GB free in %s, has %.1f GB" % (need / 1e9, base, free / 1e9))
        shutil.rmtree(base)
        return
    V.VelkarisLoggerOff()
    os.environ["VELKARIS_LOG_QUIET"] = "Y"
    V.VelkarisCheckLogQuiet()
    try:
        print("matrix %s cells, %.2f GB; %d lists of %d events (%.2f GB)" %
              ("x".join(map(str, n)), mat_bytes / 1e9, lists, per, lists * per * 24 / 1e9))
        # ---- events ---------------------------------------------------------------
        rng = np.random.default_rng(17)
        paths = []
        ldir = os.path.join(base, "lists")
        os.mkdir(ldir)
        for i in range(lists):
            ev = np.empty((per, 6), np.float32)
            for k in range(4):
                ev[:, k] = rng.uniform(lo[k], lo[k] + n[k] * w, per)
            ev[:, 4] = rng.uniform(0.5, 5.0, per)
            ev[:, 5] = rng.uniform(0.1, 1.0, per)
            p = os.path.join(ldir, "ev%02d.vbin" % i)
            ev.tofile(p)
            paths.append(p)
        del ev

        # ---- allocation vs dd -------------------------------------------------------
        m = V.VelkarisD4Matrix()
        mdir = os.path.join(base, "mat")
        os.mkdir(mdir)
        t_alloc, _ = timed(lambda: m.AllocateNewMat(*ranges, ["a", "b", "c", "d"], ["", "", "", ""], mdir, "m"))
        assert m.isStatusOK(), "allocation failed"
        blocks = [os.path.join(mdir, b) for b in m.name_of_blocks]
        t_dd, _ = timed(lambda: subprocess.run(
            ["dd", "if=/dev/zero", "of=" + os.path.join(base, "dd.bin"), "bs=4M",
             "count=%d" % (mat_bytes // (4 << 20) + 1), "status=none"], check=True))
        os.remove(os.path.join(base, "dd.bin"))
        print("AllocateNewMat  %8.2f s  %7.0f MB/s   dd %6.2f s %7.0f MB/s   ratio %.2f"
              % (t_alloc, mat_bytes / 1e6 / t_alloc, t_dd, mat_bytes / 1e6 / t_dd, t_alloc / t_dd))

        # ---- fill -----------------------------------------------------------------
        list_bytes = lists * per * 24
        t_cat, _ = timed(lambda: subprocess.run(["bash", "-c", "cat " + " ".join(paths) + " > /dev/null"], check=True))
        t_ddw, _ = timed(lambda: subprocess.run(
            ["dd", "if=/dev/zero", "of=" + os.path.join(base, "dd.bin"), "bs=4M",
             "count=%d" % (mat_bytes // (4 << 20) + 1), "conv=notrunc", "status=none"], check=True))
        os.remove(os.path.join(base, "dd.bin"))
        peer = t_cat + t_ddw
        t_fill, ok = timed(lambda: m.AddToMatFromBinFolder(ldir))
        assert ok, "fill failed"
        print("AddToMatFromBinFolder %6.2f s %7.0f MB/s   cat+dd %6.2f s %7.0f MB/s   ratio %.2f (goal <= 2)"
              % (t_fill, list_bytes / 1e6 / t_fill, peer, list_bytes / 1e6 / peer, t_fill / peer))
        per_list_same = None
        if os.environ.get("BENCH_NO_PERLIST") != "1":
            m2 = V.VelkarisD4Matrix()
            m2dir = os.path.join(base, "mat2")
            os.mkdir(m2dir)
            m2.AllocateNewMat(*ranges, ["a", "b", "c", "d"], ["", "", "", ""], m2dir, "m")
            assert m2.isStatusOK(), "allocation failed"
            t_each = 0.0
            for p in paths:
                t, ok = timed(lambda: m2.AddToMatFromBin(p))
                assert ok, "fill failed"
                t_each += t
            print("AddToMatFromBin x%-3d %6.2f s %7.0f MB/s   (one pass over the matrix a list)   ratio %.2f"
                  % (lists, t_each, list_bytes / 1e6 / t_each, t_each / peer))
            per_list_same = all(
                subprocess.run(["cmp", "-s", os.path.join(mdir, b), os.path.join(m2dir, b)]).returncode == 0
                for b in m.name_of_blocks)
            del m2
            shutil.rmtree(m2dir)
            print("blocks of both fills identical: %s" % per_list_same)

        # numpy memmap of the same layout: planes of axis 3, cells (i0, i1, i2).
        mm_path = os.path.join(base, "np.bin")
        mm = np.memmap(mm_path, dtype=np.float32, mode="w+", shape=(int(np.prod(n)), 3))
        strides = np.array([n[1] * n[2], n[2], 1, n[0] * n[1] * n[2]], np.int64)

        def numpy_fill():
            for p in paths:
                ev = np.fromfile(p, dtype=np.float32).reshape(-1, 6)
                ev = ev[ev[:, 5] >= 0]
                # the matrix's point-to-cell rule: quotient rounded to float32, truncated
                x = ev[:, :4].astype(np.float64)
                idx = np.trunc(((x - lo) / w).astype(np.float32)).astype(np.int64)
                ok = np.all((x >= lo) & (x <= lo + np.array(n) * w) & (idx < n), axis=1)
                flat = idx[ok] @ strides
                np.add.at(mm[:, 0], flat, ev[ok, 4])
                np.add.at(mm[:, 1], flat, ev[ok, 5] * ev[ok, 5])
                np.add.at(mm[:, 2], flat, np.float32(1.0))
            empty = mm[:, 2] < 0.5
            mm[empty, 0] = np.float32(1e30)
            mm.flush()
        if os.environ.get("BENCH_NO_ADDAT") == "1":
            print("np.add.at peer left out (BENCH_NO_ADDAT=1)")
        else:
            t_np, _ = timed(numpy_fill)
            print("                                   np.add.at memmap %6.2f s %7.0f MB/s   ratio %.2f (goal < 1)"
                  % (t_np, list_bytes / 1e6 / t_np, t_fill / t_np))
            same = True
            off = 0
            for b in blocks:
                blk = np.memmap(b, dtype=np.float32, mode="r").reshape(-1, 3)
                step = 1 << 24
                for s in range(0, len(blk), step):
                    if not np.array_equal(blk[s:s + step].view(np.uint32), mm[off + s:off + s + step].view(np.uint32)):
                        same = False
                off += len(blk)
            print("blocks bit-identical to per-event order: %s" % same)
        del mm
        os.remove(mm_path)

        # ---- slice ------------------------------------------------------------------
        big = [-1e9, 1e9]
        t_slice, eca = timed(lambda: m.Slice2d(big, big, big, big, ["X", "T", "T", "Y"], []))
        assert eca.PutSize() == n[0]

        # The same events in memory (columns 0 and 3, intensity, squared error).
        mem = []
        for p in paths:
            ev = np.fromfile(p, dtype=np.float32).reshape(-1, 6)
            mem.append((np.ascontiguousarray(ev[:, [0, 3]]), ev[:, 4].copy(), ev[:, 5] * ev[:, 5]))
        del ev
        edges = [np.arange(n[0] + 1) - 0.5, np.arange(n[3] + 1) - 0.5]

        def numpy_hist():
            sums = None
            for xs, ii, e2 in mem:
                hI, _ = np.histogramdd(xs, bins=edges, weights=ii)
                hE, _ = np.histogramdd(xs, bins=edges, weights=e2)
                hC, _ = np.histogramdd(xs, bins=edges)
                sums = [hI, hE, hC] if sums is None else [a + b for a, b in zip(sums, [hI, hE, hC])]
            return sums
        t_hist, (hI, hE, hC) = timed(numpy_hist)
        ours = np.array([eca.Put(i).PutY() for i in range(n[0])])
        ok = np.allclose(ours, hI / hC, rtol=1e-3)
        print("Slice2d         %8.2f s   numpy.histogramdd %6.2f s   ratio %.2f (goal <= 1); maps agree: %s"
              % (t_slice, t_hist, t_slice / t_hist, ok))
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
