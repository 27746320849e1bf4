"""NeXus container files of the version-2 layout (NeXusFileIO().Write): file
size against the bytes of all data sets, and writing and reading time,
against h5py writing and reading the same tree in this script.

Cases:
- 32 arrays x 100 spectra (3,200) of 80 bins, eight header items per
  spectrum, uncompressed (CompMode 0) and compressed (CompMode 1);
- the demo's reduced matrix: 128 arrays x 100 spectra (12,800) of 80 bins,
  compressed, as the demo writes it;
- 100 x 100 spectra of 1,000 bins (vectors large enough to compress).

The peer writes exactly the tree the layout prescribes (every group with
its "NX_class" and "version" attributes, the key texts, the header and unit
header groups with their "_Keymap", the "ElementContainerData" group) and,
where the writer compresses, stores a numeric data set of 1 KiB or more as
one shuffled, deflated chunk (level 6), smaller ones without the filter, as
our writer does. For the first case both trees are listed and compared
(names, types, shapes, values, attributes). Figures: file size / data bytes
(goal: at most 4 with either CompMode), our writing time against h5py's
(goal: below 1.5), in wall and processor seconds, and spectra per
processor second.

    bench_nexus_layout.py [--quick] [--cases 1,2,3] [--no-compare]
"""
import argparse
import os
import sys
import tempfile
import time

import h5py
import numpy as np

import KoltaCore as K

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python", "tests"))
import nexus_tree  # noqa: E402

LEVEL = 6
SMALL = 1024  # bytes under which a data set is stored without the filter
UNITS = {"TOF": "microsecond", "Intensity": "counts", "Error": "counts"}
CODES = {int: 1, float: 2, str: 3, tuple: 5}


def pixel_header(a, s, spectra):
    pixel = a * spectra + s
    return {"PSDID": a, "DETID": a, "MASKED": 0, "PIXELID": pixel, "LABEL": "Run104(%d,%d)" % (a, s),
            "PIXELPOSITION": (0.01 * s, 1.0 + a, -2.5), "L2": 2.5 + 0.001 * s, "PolarAngle": 0.5 * a}


def put(h, key, value):
    if isinstance(value, tuple):
        h.Add(key, K.VecDouble(list(value)))
    else:
        h.Add(key, value)


def build(arrays, spectra, bins, header_items):
    tof = [1000.0 + 20.0 * i for i in range(bins + 1)]
    rng = np.random.default_rng(3)
    ys = [rng.poisson(20.0, bins).astype(float) for _ in range(spectra)]
    es = [np.sqrt(y) for y in ys]
    yl, el = [y.tolist() for y in ys], [e.tolist() for e in es]
    m = K.ElementContainerMatrix()
    for a in range(arrays):
        arr = K.ElementContainerArray()
        for s in range(spectra):
            e = K.ElementContainer()
            e.Add("TOF", tof, "microsecond")
            e.Add("Intensity", yl[s], "counts")
            e.Add("Error", el[s], "counts")
            e.SetKeys("TOF", "Intensity", "Error")
            h = e.PutHeaderPointer()
            for key, value in pixel_header(a, s, spectra).items() if header_items else [("PixelId", s)]:
                put(h, key, value)
            arr.Add(e)
        arr.AddToHeader("DetId", a)
        m.Add(arr)
    m.AddToHeader("RunNumber", 104)
    return m, np.array(tof), ys, es


# ---- the h5py peer -------------------------------------------------------------

def group(parent, name, versioned=True):
    g = parent.create_group(name)
    g.attrs["NX_class"] = np.bytes_("NXdata")
    if versioned:
        g.attrs.create("version", 2, dtype=np.int32)
    return g


def numbers(parent, name, values, dtype, comp):
    a = np.asarray(values, dtype=dtype).reshape(-1)
    if comp and a.nbytes >= SMALL:
        parent.create_dataset(name, data=a, chunks=a.shape, shuffle=True, compression="gzip",
                              compression_opts=LEVEL)
    else:
        parent.create_dataset(name, data=a)


def chars(parent, name, value):
    parent.create_dataset(name, data=np.array([value.encode()], dtype="S%d" % max(1, len(value))))


def header(parent, name, entries, comp):
    g = group(parent, name)
    km = group(g, "_Keymap", versioned=False)
    for key, value in sorted(entries.items()):
        numbers(km, key, [CODES[type(value)]], np.int32, comp)
    for key, value in sorted(entries.items()):
        if isinstance(value, str):
            chars(g, key, value)
        elif isinstance(value, float) or isinstance(value, tuple):
            numbers(g, key, value if isinstance(value, tuple) else [value], np.float64, comp)
        else:
            numbers(g, key, [value], np.int32, comp)


def h5py_write(path, arrays, spectra, tof, ys, es, header_items, comp):
    with h5py.File(path, "w") as f:
        f.attrs["user_name"] = np.bytes_("bench")
        entry = f.create_group("Entry1")
        entry.attrs["NX_class"] = np.bytes_("NXentry")
        data = group(entry, "Data1", versioned=False)
        top = group(data, "ElementContainerMatrixData")
        header(top, "Header_in_NeutronVector", {"RunNumber": 104}, comp)
        numbers(top, "size", [arrays], np.uint32, comp)
        for a in range(arrays):
            ga = group(top, "Vector_in_NeutronVector%d" % a)
            header(ga, "Header_in_NeutronVector", {"DetId": a}, comp)
            numbers(ga, "size", [spectra], np.uint32, comp)
            for s in range(spectra):
                gs = group(ga, "Vector_in_NeutronVector%d" % s)
                chars(gs, "XKey", "TOF")
                chars(gs, "YKey", "Intensity")
                chars(gs, "EKey", "Error")
                header(gs, "Header", pixel_header(a, s, spectra) if header_items else {"PixelId": s}, comp)
                header(gs, "UnitHeader", UNITS, comp)
                gd = group(gs, "ElementContainerData", versioned=False)
                numbers(gd, "Error", es[s], np.float64, comp)
                numbers(gd, "Intensity", ys[s], np.float64, comp)
                numbers(gd, "TOF", tof, np.float64, comp)


def h5py_read(path):
    out = []
    with h5py.File(path, "r") as f:
        top = f["Entry1/Data1/ElementContainerMatrixData"]
        for a in range(int(top["size"][0])):
            ga = top["Vector_in_NeutronVector%d" % a]
            spectra = []
            for s in range(int(ga["size"][0])):
                gs = ga["Vector_in_NeutronVector%d" % s]
                keys = (gs["XKey"][0], gs["YKey"][0], gs["EKey"][0])
                h = gs["Header"]
                head = {k: h[k][()] for k in h["_Keymap"]}
                gd = gs["ElementContainerData"]
                spectra.append((keys, head, {k: gd[k][()] for k in gd}))
            out.append(spectra)
    return out


def data_bytes(path):
    total = [0]

    def visit(_, obj):
        if isinstance(obj, h5py.Dataset):
            total[0] += obj.size * obj.dtype.itemsize
    with h5py.File(path, "r") as f:
        f.visititems(visit)
    return total[0]


def tree_without_root_attributes(path):
    out = []
    for line in nexus_tree.lines(path):
        if out or line.startswith("G /Entry1"):
            # h5py pads texts with zeros, the NeXus API ends them with one:
            # the same bytes for every reader.
            out.append(line.replace(" pad1 ", " pad0 "))
    return out


def timed(fn):
    """Wall time, processor time of this process, and the result. On a
    shared machine the processor time is the steadier figure: writing and
    reading run on this thread alone, for us as for h5py."""
    t0, c0 = time.perf_counter(), time.process_time()
    result = fn()
    return (time.perf_counter() - t0, time.process_time() - c0), result


def run_case(label, arrays, spectra, bins, header_items, modes, compare, tmp):
    (t_build, _), (m, tof, ys, es) = timed(lambda: build(arrays, spectra, bins, header_items))
    n = arrays * spectra
    print("\n%s: %d x %d = %d spectra x %d bins, %s (built in %.1f s)" % (
        label, arrays, spectra, n, bins, "eight header items" if header_items else "one header item", t_build))
    print("%-8s %-6s %9s %9s %7s %9s %9s %7s %11s %9s %8s %8s" % (
        "CompMode", "step", "ours s", "h5py s", "ratio", "ours cpu", "h5py cpu", "ratio", "ours sp/s", "data MB",
        "ours x", "h5py x"))
    io = K.NeXusFileIO()
    for comp in modes:
        ours, peer = os.path.join(tmp, "ours.nxs"), os.path.join(tmp, "peer.nxs")
        tw, ok = timed(lambda: io.Write(m, ours, "bench", comp))
        assert ok
        pw, _ = timed(lambda: h5py_write(peer, arrays, spectra, tof, ys, es, header_items, comp))
        tr, back = timed(lambda: io.ReadElementContainerMatrixP(ours))
        assert back.PutSize() == arrays and back(arrays - 1).PutSize() == spectra
        assert list(back(arrays - 1, spectra - 1).PutY()) == ys[spectra - 1].tolist()
        del back
        pr, peer_back = timed(lambda: h5py_read(peer))
        assert np.array_equal(peer_back[-1][-1][2]["Intensity"], ys[spectra - 1])
        if compare:
            assert tree_without_root_attributes(ours) == tree_without_root_attributes(peer), "trees differ"
        data = data_bytes(ours)
        size_ours, size_peer = os.path.getsize(ours), os.path.getsize(peer)
        for step, t, p in (("write", tw, pw), ("read", tr, pr)):
            print("%-8d %-6s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %11.0f %9.1f %8.2f %8.2f" % (
                comp, step, t[0], p[0], t[0] / p[0], t[1], p[1], t[1] / p[1], n / t[1], data / 1e6,
                size_ours / data, size_peer / data))
        print("%-8d file   ours %.1f MB, h5py %.1f MB%s" % (comp, size_ours / 1e6, size_peer / 1e6,
                                                           ", trees identical" if compare else ""))
        os.remove(ours)
        os.remove(peer)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quick", action="store_true", help="a tenth of the spectra of every case")
    p.add_argument("--cases", default="1,2,3")
    p.add_argument("--no-compare", action="store_true", help="skip the listing of both trees")
    args = p.parse_args()
    q = 10 if args.quick else 1
    cases = {
        "1": ("short spectra", 32, 100 // q, 80, True, (0, 1), True),
        "2": ("demo's matrix", 128, 100 // q, 80, True, (1,), False),
        "3": ("1,000 bins", 100 // q, 100 // q, 1000, False, (0, 1), False),
    }
    with tempfile.TemporaryDirectory() as tmp:
        for c in args.cases.split(","):
            label, arrays, spectra, bins, items, modes, compare = cases[c]
            run_case(label, arrays, spectra, bins, items, modes, compare and not args.no_compare, tmp)


if __name__ == "__main__":
    main()
