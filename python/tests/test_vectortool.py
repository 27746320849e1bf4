import pytest

import KoltaCore as K


@pytest.mark.parametrize("name,size,expected", [
    ("MakeVectorDouble", 4, (0.0, 1.0, 2.0, 3.0)),
    ("MakeVectorFloat", 3, (0.0, 1.0, 2.0)),
    ("MakeVectorInt4", 3, (0, 1, 2)),
    ("MakeVectorUInt4", 3, (0, 1, 2)),
    ("MakeVectorInt2", 3, (0, 0, 0)),
    ("MakeVectorUInt2", 3, (0, 0, 0)),
    ("MakeVectorString", 2, ("0", "0")),
    ("MakeVectorBool", 3, (False, False, False)),
    ("MakeVectorDoubleP", 4, (0.0, 1.0, 2.0, 3.0)),
    ("MakeVectorFloatP", 3, (0.0, 1.0, 2.0)),
    ("MakeVectorInt4P", 3, (0, 1, 2)),
    ("MakeVectorUInt4P", 3, (0, 1, 2)),
    ("MakeVectorInt2P", 3, (0, 1, 2)),
    ("MakeVectorUInt2P", 3, (0, 1, 2)),
    ("MakeVectorStringP", 2, ("", "")),
    ("MakeVectorBoolP", 3, (False, False, False)),
])
def test_factories(name, size, expected):
    t = K.VectorTool()
    got = getattr(t, name)(size)
    assert tuple(got) == expected
    assert tuple(getattr(t, name)()) == ()
    if name.endswith("P"):
        # The caller owns the new vector: it is a full alias object.
        assert got.thisown and len(got) == size


@pytest.mark.parametrize("name,values", [
    ("Double", [1.5, -2.0]),
    ("Float", [1.5, -2.0]),
    ("Int4", [-7, 2147483647]),
    ("UInt4", [4294967295, 0]),
    ("Int2", [-32768, 5]),
    ("UInt2", [65535, 5]),
    ("String", ["a", "", "long text"]),
    ("Bool", [True, False, True]),
])
def test_arrays_by_type(name, values):
    t = K.VectorTool()
    a = getattr(t, "VectorToArray" + name)(values)
    try:
        assert a is not None
        assert getattr(t, "ArrayToVector" + name)(a, len(values)) == tuple(values)
        assert getattr(t, "ArrayToVector" + name)(a, 1) == tuple(values[:1])
    finally:
        getattr(t, "DeleteArray" + name)(a)
    # An empty vector still gives an array.
    a = getattr(t, "VectorToArray" + name)([])
    assert a is not None
    assert getattr(t, "ArrayToVector" + name)(a, 0) == ()
    getattr(t, "DeleteArray" + name)(a)


def test_element_type_is_checked():
    t = K.VectorTool()
    with pytest.raises(TypeError):
        t.VectorToArrayInt2([70000])
    with pytest.raises(TypeError):
        t.VectorToArrayUInt4([-1])
    a = t.VectorToArrayDouble([1.0])
    with pytest.raises(TypeError):
        t.ArrayToVectorInt4(a, 1)
    t.DeleteArrayDouble(a)
    assert t.ArrayToVectorDouble(None, 3) == ()


def test_pair():
    assert tuple(K.VectorTool().MakeDoubleDoublePair(1.5, -2)) == (1.5, -2.0)


def test_read_vector_string(tmp_path, capfd):
    f = tmp_path / "lines.txt"
    f.write_bytes(b"a\n\nb\n")
    assert K.VectorTool().ReadVectorString(str(f)) == ("a", "b")
    missing = str(tmp_path / "missing.txt")
    assert K.VectorTool().ReadVectorString(missing) == ()
    assert capfd.readouterr().out == "Cannot open %s !\nCannot open %s !\n" % (missing, missing)


@pytest.mark.parametrize("values,ptr_type,back", [
    ([1.5, -2.0], "double", (1.5, -2.0)),
    ([1, 2.5], "double", (1.0, 2.5)),
    ((1, 2.5), "double", (1.0, 2.5)),
    ([], "double", ()),
    ([2**40], "double", (float(2**40),)),
    ([-7, 2147483647], "int", (-7, 2147483647)),
    ([4294967295, 0], "unsigned int", (4294967295, 0)),
    (["a", ""], "std::string", ("a", "")),
    ([True, False], "bool", (True, False)),
    (K.VecDouble([0.5]), "double", (0.5,)),
    (K.VecFloat([0.5]), "float", (0.5,)),
    (K.VecInt4([-1]), "int", (-1,)),
    (K.VecUInt4([7]), "unsigned int", (7,)),
    (K.VecInt2([-3]), "short", (-3,)),
    (K.VecUInt2([65535]), "unsigned short", (65535,)),
    (K.StringVector(["x"]), "std::string", ("x",)),
    (K.VecBool([True]), "bool", (True,)),
])
def test_part_names_dispatch_on_the_element_type(values, ptr_type, back):
    t = K.VectorTool()
    a = t.VectorToArray(values)
    try:
        assert "'%s *'" % ptr_type in repr(a)
        assert t.ArrayToVector(a, len(values)) == back
        if back:
            assert t.ArrayToVector(a, 1) == back[:1]
    finally:
        t.DeleteArray(a)


def test_part_names_refuse_what_fits_no_type():
    t = K.VectorTool()
    for bad in ([1, "a"], [1.0, None], [True, 1], "text", 3):
        with pytest.raises(TypeError):
            t.VectorToArray(bad)
    with pytest.raises(TypeError):
        t.ArrayToVector([1.0], 1)
    assert t.ArrayToVector(None, 3) == ()


# A raw array knows its length and holder: misuse raises in the script
# (checked in a child whose allocator fills freed memory, so a slip that
# reads or frees memory twice ends the child, not the run).
RAW_MISUSE = [
    ("count past the end", "a = t.VectorToArray([1.0, 2.0]); t.ArrayToVector(a, 10**8)", "IndexError"),
    ("typed count past the end", "a = t.VectorToArrayInt4([1]); t.ArrayToVectorInt4(a, 2)", "IndexError"),
    ("read after delete", "a = t.VectorToArray([1.0]); t.DeleteArray(a); t.ArrayToVector(a, 1)", "ValueError"),
    ("second delete", "a = t.VectorToArray([1.0]); t.DeleteArray(a); t.DeleteArray(a)", "ValueError"),
    ("second typed delete", "a = t.VectorToArrayString(['x']); t.DeleteArrayString(a); t.DeleteArrayString(a)",
     "ValueError"),
    ("delete of a DoubleArray's storage", "d = K.DoubleArray(3); t.DeleteArray(d.cast())", "ValueError"),
    ("delete of a doublep's value", "d = K.doublep(); t.DeleteArray(d.cast())", "ValueError"),
    ("read past a DoubleArray", "d = K.DoubleArray(2); t.ArrayToVector(d.cast(), 3)", "IndexError"),
    ("DoubleArray item past the end", "d = K.DoubleArray(2); d[2]", "IndexError"),
    ("DoubleArray item set past the end", "d = K.DoubleArray(2); d[10**6] = 1.0", "IndexError"),
    ("view of a freed array", "a = t.VectorToArray([1.0]); t.DeleteArray(a); K.DoubleArray.frompointer(a)[0]",
     "ValueError"),
    ("doublep view of a freed array", "a = t.VectorToArray([1.0]); t.DeleteArray(a); K.doublep.frompointer(a).value()",
     "ValueError"),
    ("histogram on a short DoubleArray", "d = K.DoubleArray(2); K.GslHistogram(d, 10**6)", "ValueError"),
    ("histogram on a short raw array", "K.GslHistogram(t.VectorToArray([0.0, 1.0]), 10**6)", "ValueError"),
    ("spectrum filled from a raw array", "K.ElementContainer().Add('y', t.VectorToArray([1.0]), 10**8)",
     "TypeError"),
    ("short form-factor table",
     "import KoltaVelkaris as V; d = K.DoubleArray(3); V.DrelkinMagFormFactOf(d.cast(), 1.0)", "IndexError"),
    ("form-factor table of a freed array",
     "import KoltaVelkaris as V; V.DrelkinMagFormFactOf(K.DoubleArray(7).cast(), 1.0)", "ValueError"),
    ("slice count written through None",
     "import KoltaVelkaris as V; V.VelkarisCountOfSlices(0.0, 1.0, 0.1, None)", "ValueError"),
    ("slice count written into an empty array",
     "import KoltaVelkaris as V; V.VelkarisCountOfSlices(0.0, 1.0, 0.1, t.VectorToArrayUInt4([]))",
     "IndexError"),
]


@pytest.mark.parametrize("name,code,error", RAW_MISUSE, ids=[c[0] for c in RAW_MISUSE])
def test_raw_array_misuse_raises(name, code, error):
    from childrun import assert_child_ok
    out = assert_child_ok("""
        import KoltaCore as K
        t = K.VectorTool()
        try:
            %s
            print("no error")
        except Exception as e:
            print(type(e).__name__, e)
    """ % code)
    assert out.split()[0] == error, out


def test_raw_arrays_in_bounds_still_work():
    t = K.VectorTool()
    d = K.DoubleArray(3)
    for i, v in enumerate([0.5, 1.5, 2.5]):
        d[i] = v
    assert len(d) == 3 and [d[i] for i in range(3)] == [0.5, 1.5, 2.5]
    assert t.ArrayToVector(d.cast(), 3) == (0.5, 1.5, 2.5)
    assert K.DoubleArray.frompointer(d.cast())[2] == 2.5
    p = K.doublep()
    p.assign(4.25)
    assert p.value() == 4.25 and t.ArrayToVector(p.cast(), 1) == (4.25,)
    a = t.VectorToArray([1.0, 2.0])
    assert t.ArrayToVector(a, 2) == (1.0, 2.0) and t.ArrayToVector(a, 0) == ()
    t.DeleteArray(a)
    t.DeleteArray(None)  # nothing to free
