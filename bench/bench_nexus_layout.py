"""Writing and reading a matrix of 100 arrays x 100 spectra x 1000 bins as a
NeXus file in the version-2 layout (NeXusFileIO), uncompressed and with the
layout's deflate compression, against h5py writing and reading the same
groups, data sets and attributes in this script.

The peer writes exactly the tree the layout prescribes: per spectrum a
container group with its "version" attribute, the three key texts, the unit
header (a container group with its "_Keymap" group of three codes and three
unit texts), the spectrum header and the "ElementContainerData" group with
the three vectors; compressed numeric data sets are one chunk each at deflate
level 6, as the NeXus API makes them. Figures: spectra per second and the
ratio of our time to h5py's (below 1.5 is the target).

Run with KOLTA_BENCH_SCALE=0.1 for a quick look (10 x 10 spectra).
"""
import os
import tempfile
import time

import h5py
import numpy as np

import KoltaCore as K

SCALE = float(os.environ.get("KOLTA_BENCH_SCALE", "1"))
ARRAYS = max(1, int(100 * SCALE))
SPECTRA = max(1, int(100 * SCALE))
BINS = 1000
LEVEL = 6  # the deflate level of the NeXus API's compression

KEYS = ("Error", "Intensity", "TOF")
UNITS = {"TOF": "microsecond", "Intensity": "counts", "Error": "counts"}


def build():
    tof = [1000.0 + 20.0 * i for i in range(BINS + 1)]
    arr = K.ElementContainerArray()
    rng = np.random.default_rng(3)
    for s in range(SPECTRA):
        e = K.ElementContainer()
        e.Add("TOF", tof, "microsecond")
        y = rng.poisson(20.0, BINS).astype(float)
        e.Add("Intensity", y.tolist(), "counts")
        e.Add("Error", np.sqrt(y).tolist(), "counts")
        e.SetKeys("TOF", "Intensity", "Error")
        e.AddToHeader("PixelId", s)
        arr.Add(e)
    arr.AddToHeader("DetId", 0)
    m = K.ElementContainerMatrix()
    for _ in range(ARRAYS):
        m.Add(arr)
    m.AddToHeader("RunNumber", 104)
    return m, np.array(tof), [list(arr(s).PutY()) for s in range(SPECTRA)], [list(arr(s).PutE()) for s in range(SPECTRA)]


# ---- the h5py peer -------------------------------------------------------------

def group(parent, name, versioned=True):
    g = parent.create_group(name)
    g.attrs["NX_class"] = np.bytes_("NXdata")
    if versioned:
        g.attrs.create("version", 2, dtype=np.int32)
    return g


def numbers(parent, name, values, dtype, comp):
    a = np.asarray(values, dtype=dtype).reshape(-1)
    if comp and a.size:
        parent.create_dataset(name, data=a, chunks=a.shape, compression="gzip", compression_opts=LEVEL)
    else:
        parent.create_dataset(name, data=a)


def chars(parent, name, value):
    parent.create_dataset(name, data=np.array([value.encode()], dtype="S%d" % max(1, len(value))))


def header(parent, name, entries, comp):
    g = group(parent, name)
    km = group(g, "_Keymap", versioned=False)
    for key, value in sorted(entries.items()):
        code = 3 if isinstance(value, str) else 1
        numbers(km, key, [code], np.int32, comp)
    for key, value in sorted(entries.items()):
        if isinstance(value, str):
            chars(g, key, value)
        else:
            numbers(g, key, [value], np.int32, comp)


def h5py_write(path, tof, ys, es, comp):
    with h5py.File(path, "w") as f:
        f.attrs["user_name"] = np.bytes_("bench")
        entry = f.create_group("Entry1")
        entry.attrs["NX_class"] = np.bytes_("NXentry")
        data = group(entry, "Data1", versioned=False)
        top = group(data, "ElementContainerMatrixData")
        header(top, "Header_in_NeutronVector", {"RunNumber": 104}, comp)
        numbers(top, "size", [ARRAYS], np.uint32, comp)
        for a in range(ARRAYS):
            ga = group(top, "Vector_in_NeutronVector%d" % a)
            header(ga, "Header_in_NeutronVector", {"DetId": 0}, comp)
            numbers(ga, "size", [SPECTRA], np.uint32, comp)
            for s in range(SPECTRA):
                gs = group(ga, "Vector_in_NeutronVector%d" % s)
                chars(gs, "XKey", "TOF")
                chars(gs, "YKey", "Intensity")
                chars(gs, "EKey", "Error")
                header(gs, "Header", {"PixelId": s}, comp)
                header(gs, "UnitHeader", UNITS, comp)
                gd = group(gs, "ElementContainerData", versioned=False)
                numbers(gd, "Error", es[s], np.float64, comp)
                numbers(gd, "Intensity", ys[s], np.float64, comp)
                numbers(gd, "TOF", tof, np.float64, comp)


def read_header(g):
    codes = {k: int(v[0]) for k, v in g["_Keymap"].items()}
    return {k: g[k][()] for k in codes if codes[k] in (1, 2, 3, 4, 5)}


def h5py_read(path):
    out = []
    with h5py.File(path, "r") as f:
        top = f["Entry1/Data1/ElementContainerMatrixData"]
        assert top.attrs["version"] == 2
        read_header(top["Header_in_NeutronVector"])
        for a in range(int(top["size"][0])):
            ga = top["Vector_in_NeutronVector%d" % a]
            read_header(ga["Header_in_NeutronVector"])
            spectra = []
            for s in range(int(ga["size"][0])):
                gs = ga["Vector_in_NeutronVector%d" % s]
                keys = (gs["XKey"][0], gs["YKey"][0], gs["EKey"][0])
                read_header(gs["Header"])
                read_header(gs["UnitHeader"])
                gd = gs["ElementContainerData"]
                spectra.append((keys, {k: gd[k][()] for k in gd}))
            out.append(spectra)
    return out


def timed(fn):
    t0 = time.perf_counter()
    result = fn()
    return time.perf_counter() - t0, result


def main():
    t_build, (m, tof, ys, es) = timed(build)
    n = ARRAYS * SPECTRA
    print("matrix of %d x %d spectra x %d bins (built in %.1f s)" % (ARRAYS, SPECTRA, BINS, t_build))
    io = K.NeXusFileIO()
    with tempfile.TemporaryDirectory() as tmp:
        ours, peer = os.path.join(tmp, "ours.nxs"), os.path.join(tmp, "peer.nxs")
        print("%-12s %-6s %12s %12s %8s %9s %9s" % ("compression", "step", "ours sp/s", "h5py sp/s", "ratio",
                                                    "ours MB", "h5py MB"))
        for comp in (0, 1):
            tw, ok = timed(lambda: io.Write(m, ours, "bench", comp))
            assert ok
            pw, _ = timed(lambda: h5py_write(peer, tof, ys, es, comp))
            tr, back = timed(lambda: io.ReadElementContainerMatrixP(ours))
            assert back.PutSize() == ARRAYS and back(ARRAYS - 1).PutSize() == SPECTRA
            assert list(back(ARRAYS - 1, SPECTRA - 1).PutY()) == ys[SPECTRA - 1]
            del back
            pr, peer_back = timed(lambda: h5py_read(peer))
            assert np.array_equal(peer_back[-1][-1][1]["Intensity"], ys[SPECTRA - 1])
            size_ours = os.path.getsize(ours) / 1e6
            size_peer = os.path.getsize(peer) / 1e6
            label = "deflate %d" % LEVEL if comp else "none"
            for step, t, p in (("write", tw, pw), ("read", tr, pr)):
                print("%-12s %-6s %12.0f %12.0f %8.2f %9.1f %9.1f" % (label, step, n / t, n / p, t / p, size_ours,
                                                                     size_peer))


if __name__ == "__main__":
    main()
