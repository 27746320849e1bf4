"""Container files of every kind the NeXus writer makes, from fixed content:
both layouts of a matrix through NeXusFileIO, and the writer's primitives,
each uncompressed and compressed. The listings of their trees
(data/nexus_tree/*.txt, see nexus_tree.py) were taken from files of an
earlier version of the writer; test_nexus_tree.py holds every later file to
them.

    python3 nexus_fixture.py FOLDER   writes the files and their listings
"""
import os
import sys

import KoltaCore as K


def spectrum(bins, offset, hist=True):
    e = K.ElementContainer()
    e.Add("TOF", [offset + 0.5 * i for i in range(bins + (1 if hist else 0))], "microsecond")
    e.Add("Intensity", [offset * 10 + (i * 7919) % 13 for i in range(bins)], "counts")
    e.Add("Error", [0.1 * i for i in range(bins)], "counts")
    e.SetKeys("TOF", "Intensity", "Error")
    h = e.PutHeaderPointer()
    h.Add("PixelId", int(offset))
    h.Add("Masked", 0)
    h.Add("L2", 2.5 + offset)
    h.Add("Label", "pixel %d" % offset)
    h.Add("Position", K.VecDouble([0.1 * offset, -1.0, 2.0]))
    h.Add("Ids", K.VecInt4([int(offset), -1]))
    h.Add("Tags", K.StringVector(["a", "bc"]))
    h.Add("NoValues", K.VecDouble())
    return e


def matrix():
    m = K.ElementContainerMatrix()
    for a in range(2):
        arr = K.ElementContainerArray()
        for s in range(3):
            # One spectrum large enough for compression to pay, one empty.
            bins = 300 if (a, s) == (1, 0) else (0 if (a, s) == (1, 2) else 6)
            arr.Add(spectrum(bins, a * 100 + s, hist=s != 1))
        arr.AddToHeader("DetId", a)
        arr.AddToHeader("Angles", K.VecDouble([float(i) for i in range(200)]))
        m.Add(arr)
    m.AddToHeader("RunNumber", 104)
    m.AddToHeader("Instrument", "SIK")
    m.AddToHeader("names", K.StringVector(["n%d" % i for i in range(12)]))
    m.AddToHeader("noInts", K.VecInt4())
    m.AddToHeader("Ei", 45.05)
    return m


def primitives(w):
    w.AppendAttribute("file_note", "top")
    w.MakeOpenGroup("entry", "NXentry")
    w.MakeOpenGroup("data", "NXdata")
    w.WriteDataUInt4("u4", 4294967295)
    w.WriteDataInt4("i4", -7)
    w.WriteDataDouble("d", 0.25)
    w.WriteData("flag", True)
    w.WriteData("text", "hello, world")
    w.WriteData("empty_text", "")
    w.WriteUInt4Vector("u4v", [1, 2, 3])
    w.WriteInt4Vector("i4v", [-1, 0, 1])
    w.WriteDoubleVector("dv", [0.5, 1.5])
    w.WriteDoubleVector("long", [0.25 * i for i in range(500)])
    w.WriteUInt4Vector("long_u4", list(range(400)))
    w.WriteDoubleVector("none", K.VecDouble())
    w.WriteData("table", [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]])
    w.WriteData("big_table", [[float(r * 100 + c) for c in range(40)] for r in range(10)])
    w.WriteData("names", ["alpha", "beta", "gamma"])
    w.WriteDataWithAttribute("energy", "12.5", "units", "meV")
    w.AppendAttributeInt4("i4", 3)
    w.AppendAttributeUInt4("u4", 4000000000)
    w.AppendAttributeDouble("d", 2.5)
    w.AppendAttribute("s", "text")
    w.AppendAttributeInt4Vector("i4v", [1, -2, 3])
    w.AppendAttribute("nothing", K.VecDouble())
    w.AppendAttribute("x", ["first", "second"])
    w.CloseGroup()
    w.CloseGroup()

    u = K.UInt4Container()
    u.Add("tof", [1, 2, 3])
    u.Add("wide", list(range(600)))
    u.AddDouble("edges", [0.5, 1.5])
    u.PutHeaderPointer().Add("run", 7)
    ua = K.UInt4ContainerArray()
    ua.Add(u)
    ua.Add(u)
    ua.PutHeaderPointer().Add("det", 3)
    um = K.UInt4ContainerMatrix()
    um.Add(ua)
    a, b = spectrum(4, 1), spectrum(200, 2)
    w.WriteElementContainer("", a)
    w.WriteElementContainer("listed", [a, b])
    w.WriteElementContainer("named", {"b": b, "a": a})
    w.WriteHeaderBase("header", a.PutHeader())
    w.WriteUInt4Container("counts", u)
    w.WriteUInt4ContainerArray("countsArray", ua)
    w.WriteUInt4ContainerMatrix("countsMatrix", um)
    w.WriteData1("legacyCounts", u)
    w.WriteData1("legacyCountsArray", ua)
    w.WriteDataP("legacySpectrum", a)
    w.WriteDataP("legacyHeader", a.PutHeaderPointer())
    t = K.TwoDimElementContainer(K.VecUInt4([2, 3]))
    t.InputPackedContainer([spectrum(3, k, hist=k % 2 == 0) for k in range(5)])
    t.PutHeaderPointer().Add("run", 7)
    w.WriteData1("", t)
    w.WriteData1("shapeless", K.TwoDimElementContainer())


def write_all(folder):
    """Writes every fixture file into folder; returns {name: path}."""
    files = {}
    io = K.NeXusFileIO()
    m = matrix()
    for mode in (0, 1):
        for name, write in (("matrix", io.Write), ("matrix_legacy", io.WriteP)):
            path = os.path.join(folder, "%s_c%d.nxs" % (name, mode))
            assert write(m, path, "tester", mode)
            files["%s_c%d" % (name, mode)] = path
        path = os.path.join(folder, "primitives_c%d.nxs" % mode)
        w = K.WriteNeXusFile(path, "tester", mode)
        primitives(w)
        w.CloseNeXusFile()
        assert w.PutWriteStatus()
        files["primitives_c%d" % mode] = path
    return files


if __name__ == "__main__":
    import nexus_tree
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, path in sorted(write_all(out).items()):
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write("\n".join(nexus_tree.lines(path)) + "\n")
