import os

import pytest

import KoltaCore as K

KINDS = [
    ("Binary", K.WriteSerializationFileBinary, K.ReadSerializationFileBinary),
    ("Text", K.WriteSerializationFileText, K.ReadSerializationFileText),
    ("Xml", K.WriteSerializationFileXml, K.ReadSerializationFileXml),
]


def spectrum(scale=1.0):
    ec = K.ElementContainer()
    ec.Add("x", [0.0, 1.0, 2.0], "ms")
    ec.Add("y", [scale, 2 * scale], "counts")
    ec.Add("e", [0.5, 0.5], "counts")
    ec.SetKeys("x", "y", "e")
    ec.AddToHeader("label", "s%g" % scale)
    return ec


def detector(n, scale=1.0):
    a = K.ElementContainerArray()
    a.AddToHeader("pixels", n)
    for i in range(n):
        a.Add(spectrum(scale * (i + 1)))
    return a


def first_y(a):
    return [a.PutPointer(i).PutY()[0] if a.PutPointer(i).PutY() else None for i in range(a.PutSize())]


def header():
    h = K.HeaderBase()
    h.Add("run", 42)
    h.Add("angles", K.VecDouble([1.5, -2.0]))
    h.Add("names", K.StringVector(["a", "b c"]))
    return h


def counts(base):
    c = K.UInt4Container()
    c.Add("tof", K.VecUInt4([base, base + 1]))
    c.AddDouble("edges", K.VecDouble([0.5]))
    return c


def counts_array(n, base=1):
    a = K.UInt4ContainerArray()
    for i in range(n):
        a.Add(counts(base + i))
    return a


def first_counts(a):
    return [a.PutPointer(i).Put("tof")[0] for i in range(a.PutSize())]


# (value saved, returning load, check of the loaded value)
def cases():
    m = K.ElementContainerMatrix()
    m.Add(detector(2))
    m.Add(detector(1, 10.0))
    um = K.UInt4ContainerMatrix()
    um.Add(counts_array(2, 10))
    return [
        (5, "LoadUInt4", lambda v: v == 5),
        (4294967295, "LoadUInt4", lambda v: v == 4294967295),
        (-5, "LoadInt4", lambda v: v == -5),
        (2.5, "LoadDouble", lambda v: v == 2.5),
        ("two words", "LoadStr", lambda v: v == "two words"),
        ("", "LoadStr", lambda v: v == ""),
        (K.VecUInt4([1, 2]), "LoadUInt4Vector", lambda v: isinstance(v, K.VecUInt4) and list(v) == [1, 2]),
        (K.VecInt4([-1, 2]), "LoadInt4Vector", lambda v: isinstance(v, K.VecInt4) and list(v) == [-1, 2]),
        (K.StringVector(["", "a"]), "LoadStringVector", lambda v: list(v) == ["", "a"]),
        (K.VecDouble([]), "LoadDoubleVector", lambda v: isinstance(v, K.VecDouble) and len(v) == 0),
        (K.VecDouble([0.25]), "LoadDoubleVector", lambda v: list(v) == [0.25]),
        (header(), "LoadHeaderBase", lambda v: v.DumpToString() == header().DumpToString()),
        (spectrum(3.0), "LoadElementContainer",
         lambda v: list(v.PutY()) == [3.0, 6.0] and v.PutHeader().PutString("label") == "s3"),
        (detector(3), "LoadElementContainerArray",
         lambda v: first_y(v) == [1.0, 2.0, 3.0] and v.PutHeader().PutInt4("pixels") == 3),
        (m, "LoadElementContainerMatrix",
         lambda v: v.PutSize() == 2 and first_y(v.PutPointer(1)) == [10.0]),
        (counts(4), "LoadUInt4Container",
         lambda v: list(v.Put("tof")) == [4, 5] and list(v.PutDouble("edges")) == [0.5]),
        (counts_array(3), "LoadUInt4ContainerArray", lambda v: first_counts(v) == [1, 2, 3]),
        (um, "LoadUInt4ContainerMatrix", lambda v: v.PutSize() == 1 and first_counts(v.PutPointer(0)) == [10, 11]),
    ]


@pytest.mark.parametrize("kind,Writer,Reader", KINDS, ids=[k[0] for k in KINDS])
def test_every_save_overload_reads_back_in_order(tmp_path, kind, Writer, Reader):
    f = str(tmp_path / ("all." + kind))
    table = cases()
    w = Writer(f)
    for value, _, _ in table:
        w.Save(value)
    del w  # the archive is complete once its writer is gone
    r = Reader(f)
    for value, load, check in table:
        got = getattr(r, load)()
        assert check(got), (kind, load, value)


def test_python_values_pick_the_element_by_type(tmp_path):
    f = str(tmp_path / "names.xml")
    w = K.WriteSerializationFileXml(f)
    for v in (5, -5, 5.0, "5", 2 ** 40):
        w.Save(v)
    with pytest.raises(TypeError):
        w.Save([1, 2])
    del w
    text = open(f).read()
    for tag in ("<UInt4Val>5</UInt4Val>", "<Int4Val>-5</Int4Val>", "<DoubleVal>5.0",
                "<StringVal>5</StringVal>", "<DoubleVal>1.09951162777600000e+12</DoubleVal>"):
        assert tag in text, tag
    assert 'version="18"' in text and text.rstrip().endswith("</boost_serialization>")


@pytest.mark.parametrize("kind,Writer,Reader", KINDS, ids=[k[0] for k in KINDS])
def test_in_place_loads_replace_children(tmp_path, kind, Writer, Reader):
    f = str(tmp_path / "inplace")
    w = Writer(f)
    w.Save(detector(2))
    w.Save(K.VecDouble([7.0]))
    del w
    r = Reader(f)
    target = detector(5, 100.0)
    r.Load(target)
    assert first_y(target) == [1.0, 2.0]
    v = K.VecDouble([1.0, 2.0, 3.0])
    r.Load(v)
    assert list(v) == [7.0]


@pytest.mark.parametrize("kind,Writer,Reader", KINDS, ids=[k[0] for k in KINDS])
def test_split_sets(tmp_path, kind, Writer, Reader):
    f = str(tmp_path / "set")
    m = K.ElementContainerMatrix()
    for i in range(3):
        m.Add(detector(i + 1, i + 1.0))
    w = Writer(f)
    w.SplitSave(detector(10), 3)
    w.Save("between")
    w.SplitSave(m)  # one child part
    w.SplitSave(counts_array(3), 2)
    um = K.UInt4ContainerMatrix()
    um.Add(counts_array(2, 10))
    w.SplitSave(um, 5)
    del w
    assert sorted(os.listdir(tmp_path)) == ["set"] + ["set.%04d" % i for i in range(11)]
    r = Reader(f)
    a = detector(1)
    assert r.SplitLoad(a) is True
    assert first_y(a) == [float(i) for i in range(1, 11)]
    assert r.LoadStr() == "between"
    back = r.SplitLoadElementContainerMatrix()
    assert [first_y(back.PutPointer(i)) for i in range(3)] == [[1.0], [2.0, 4.0], [3.0, 6.0, 9.0]]
    ua = K.UInt4ContainerArray()
    assert r.SplitLoad(ua) is True and first_counts(ua) == [1, 2, 3]
    assert first_counts(r.SplitLoadUInt4ContainerMatrix().PutPointer(0)) == [10, 11]


def test_split_number_zero_is_refused_for_children(tmp_path, capfd):
    f = str(tmp_path / "zero")
    w = K.WriteSerializationFileBinary(f)
    capfd.readouterr()
    w.SplitSave(detector(3), 0)
    assert capfd.readouterr().out.splitlines() == [
        "WriteSerializationFile::SplitSave(ElementContainerArray,unsigned int)",
        "The split number is 0, but the container holds 3 children; no part could hold them.",
        "Nothing is written; give a split number of 1 or more."]
    # Without children there is nothing to lose: the header-only set.
    w.SplitSave(K.ElementContainerArray(), 0)
    w.Save("after")
    del w
    assert capfd.readouterr().out == ""
    assert sorted(os.listdir(tmp_path)) == ["zero", "zero.0000"]
    r = K.ReadSerializationFileBinary(f)
    assert r.SplitLoadElementContainerArray().PutSize() == 0
    assert r.LoadStr() == "after"


def test_missing_part_is_reported_after_loading_the_rest(tmp_path, capfd):
    f = str(tmp_path / "set")
    w = K.WriteSerializationFileBinary(f)
    w.SplitSave(detector(10), 3)
    w.SplitSave(detector(10), 3)
    del w
    os.remove(str(tmp_path / "set.0002"))
    os.remove(str(tmp_path / "set.0006"))
    r = K.ReadSerializationFileBinary(f)
    a = K.ElementContainerArray()
    capfd.readouterr()
    assert r.SplitLoad(a) is False
    assert capfd.readouterr().out == (
        "part of serialization file for NeutronVector<T,H> %s not exist\n" % (tmp_path / "set.0002"))
    assert first_y(a) == [1.0, 2.0, 3.0, 4.0, None, None, None, 8.0, 9.0, 10.0]
    with pytest.raises(OSError, match="incomplete"):
        r.SplitLoadElementContainerArray()


def test_errors_become_python_exceptions(tmp_path):
    with pytest.raises(OSError, match="serialisation archive"):
        K.ReadSerializationFileBinary(str(tmp_path / "missing"))
    with pytest.raises(OSError):
        K.WriteSerializationFileText(str(tmp_path / "no" / "dir"))
    f = str(tmp_path / "t")
    w = K.WriteSerializationFileText(f)
    w.Save("abc")
    del w
    with pytest.raises(OSError):
        K.ReadSerializationFileBinary(f)
    with pytest.raises(Exception):
        K.ReadSerializationFileXml(f)
    r = K.ReadSerializationFileText(f)
    with pytest.raises(Exception):
        r.LoadElementContainerMatrix()
    with pytest.raises(ValueError, match="earlier load failed"):
        r.LoadStr()
    del r


def test_master_names_outside_the_set_are_refused(tmp_path):
    f = str(tmp_path / "forged")
    w = K.WriteSerializationFileBinary(f)
    w.Save("")
    w.Save(K.StringVector(["forged.0000", "../secret"]))
    w.Save(K.VecUInt4([1]))
    w.Save(7)
    del w
    r = K.ReadSerializationFileBinary(f)
    with pytest.raises(ValueError, match="plain file name"):
        r.SplitLoadElementContainerArray()
    assert r.LoadUInt4() == 7
