import pytest

import KoltaCore as K

MAP_ALIASES = [
    ("MapInt4", 1, 0),
    ("MapUInt4", 4294967295, 0),
    ("MapDouble", 2.5, 0.0),
    ("MapString", "text", ""),
    ("MapInt4Vector", [-1, 2], ()),
    ("MapUInt4Vector", [7], ()),
    ("MapDoubleVector", [0.5], ()),
    ("MapStringVector", ["a", "b"], ()),
]


@pytest.mark.parametrize("alias, value, zero", MAP_ALIASES)
def test_map_aliases(capfd, alias, value, zero):
    m = getattr(K, alias)()
    assert m.Empty() and m.Size() == 0
    m.Add("k", value)
    m.Add("k", value)
    assert capfd.readouterr().out.splitlines() == [
        "Map::Add( std::string, T )",
        "Your new key has been registered in this storage. ( k)",
        "Please choose another key."]
    got = m.Find("k")
    assert (list(got) if isinstance(value, list) else got) == value
    assert m.Find("missing") == zero
    assert capfd.readouterr().out.splitlines() == [
        "Map::Find(std::string)",
        "Because the key of missing cannot be found in this storage,",
        "a value of zero is returned."]
    assert m.Check("k") == 1 and m.Check("missing") == 0
    assert m.PutKey(0) == "k" and m.PutTableSize() == 1


def test_map_subscript_and_positions(capfd):
    m = K.MapInt4()
    m._Add("a", 1)
    m._Add("a", 2)
    m["b"] = 7
    assert m["b"] == 7 and m["new"] == 0
    assert [m.PutKey(i) for i in range(m.Size())] == ["a", "a", "b", "new"]
    assert m.Put(1) == 2 and m.Put("a") == 1 and m.PutIndexNumber("b") == 2
    m.Remove("a")
    m.Remove(0)
    assert [m.PutKey(i) for i in range(m.Size())] == ["b", "new"]
    m.Dump()
    assert capfd.readouterr().out == "Index\tKey\tValue\n0\tb\n1\tnew\n"
    m.Clear()
    assert m.Empty()


@pytest.fixture
def header():
    h = K.HeaderBase()
    h.Add("run", 42)
    h.add("Ei", 45.5)
    h.AddHeader("sample", "vanadium")
    h.Add("pixels", K.VecInt4([1, 2]))
    h.Add("angles", K.VecDouble([0.5]))
    h.Add("files", K.StringVector(["a.dat"]))
    return h


def test_header_kinds_and_getters(header):
    assert [header.PutKeyLocation(k) for k in
            ("run", "Ei", "sample", "pixels", "angles", "files", "none")] == [1, 2, 3, 4, 5, 6, 0]
    assert header.i("run") == 42 and header.d("run") == 42.0 and header.s("run") == "42"
    assert header.i("Ei") == 45 and header.s("Ei") == "45.500000000"
    assert header.f("Ei") == pytest.approx(45.5)
    assert list(header.iv("pixels")) == [1, 2]
    assert list(header.dv("angles")) == [0.5]
    assert list(header.sv("files")) == ["a.dat"]
    assert header.PutInt4(0) == 42 and header.PutString(0) == "vanadium"
    assert list(header.PutDoubleVector(0)) == [0.5]


def test_header_refusal_and_overwrite(header, capfd):
    header.Add("Ei", 1)
    assert capfd.readouterr().out.splitlines() == [
        '"Ei" has been registered for Double in this HeaderBase,',
        "you should choose another key."]
    header.OverWrite("Ei", 3)
    assert capfd.readouterr().out == ""
    assert header.PutKeyLocation("Ei") == 1 and header.i("Ei") == 3
    header.erase("nothing")
    assert capfd.readouterr().out.splitlines() == [
        '"nothing" cannot be found in the Maps,', "you should choose correct keys."]


def test_python_lists_reach_the_list_forms(capfd):
    h = K.HeaderBase()
    h.AddInt4List("i", [1, -2])
    h.AddDoubleList("d", [1, 2.5])
    h.AddStringList("s", ["x"])
    assert list(h.iv("i")) == [1, -2] and list(h.dv("d")) == [1.0, 2.5] and list(h.sv("s")) == ["x"]
    h.AddInt4List("bad", [True, 2])
    assert capfd.readouterr().out.splitlines() == [
        "HeaderBase::AddInt4List( std::string Key, PyObject *List )",
        "The Python List cannot be converted from Python-List to std::vector<Int4>."
        "Please check each content of the List-object."]
    h.AddDoubleList("bad", (1.0, 2.0))
    lines = capfd.readouterr().out.splitlines()
    assert lines[0] == "CppToPython::ListToDoubleVector(PyObject*)" and len(lines) == 5
    assert h.CheckKey("bad") == 0
    # A list never reaches a vector overload, so its element rules are not bypassed.
    with pytest.raises(TypeError):
        h.Add("v", [1, 2])
    assert h.CheckKey("v") == 0


def test_missing_keys_report_on_stdout(capfd):
    h = K.HeaderBase()
    assert h.s("ghost") == ""
    assert capfd.readouterr().out == ""
    assert h.CheckKey("ghost") == 0 and not h.Empty()
    assert h.i("ghost") == 0
    assert capfd.readouterr().out.splitlines() == [
        "HeaderBase::PutInt4(std::string)", '"ghost" is not contained in this storage. Returns zero.']
    assert h.dv("ghost") == ()
    assert capfd.readouterr().out.splitlines() == [
        "HeaderBase::PutDoubleVector(std::string)", "Cannot find your key ! [ghost]",
        "Returns an empty std::vector."]
    h.Search("ghost")
    assert capfd.readouterr().out == "ghost is not found in this storage.\n"
    h.Clear()
    assert h.Empty()


def test_dumps_and_text_line(header, capfd):
    header.dump()
    out = capfd.readouterr().out
    assert out.startswith("***Int4Map***\nIndex\tKey\tValue\n0\trun\t42\n\n***DoubleMap***")
    assert "0\tfiles\t1\t[ 'a.dat' ]\n" in out
    # The list form drops the empty lines and writes Doubles with "%f".
    expected = [l for l in out.splitlines() if l]
    expected[expected.index("0\tEi\t45.5")] = "0\tEi\t45.500000"
    expected[expected.index("0\tangles\t1\t[ 0.5 ]")] = "0\tangles\t1\t[ 0.500000 ]"
    assert header.PyDump() == expected
    line = header.DumpToString()
    back = K.HeaderBase()
    back.InputString(line)
    assert back.DumpToString() == line
    copy = K.HeaderBase(header)
    copy.OverWrite("run", 1)
    assert header.i("run") == 42
