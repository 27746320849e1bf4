import gc

import pytest

import KoltaCore as K

GET = "The argument is too large to return the pointer at NeutronVector::get()"


def spectrum(y):
    ec = K.ElementContainer()
    ec.Add("x", [float(i) for i in range(len(y) + 1)], "ms")
    ec.Add("y", list(y), "counts")
    ec.Add("e", [1.0] * len(y), "counts")
    assert ec.SetKeys("x", "y", "e")
    return ec


def array(*ys, detid=0):
    h = K.HeaderBase()
    h.Add("DETID", detid)
    a = K.ElementContainerArray(h)
    for y in ys:
        a.Add(spectrum(y))
    return a


def ys(a):
    return [None if ec is None else ec.PutY() for ec in a]


def test_aliases_and_iteration(capfd):
    assert issubclass(K.ElementContainerArray, K.EleConArr)
    assert issubclass(K.ElementContainerMatrix, K.EleConMat)
    a = array((1.0, 2.0), (3.0, 4.0))
    assert len(a) == a.PutSize() == a.PutTableSize() == 2
    # Iteration stops at the size and yields the lent children.
    assert ys(a) == [(1.0, 2.0), (3.0, 4.0)]
    assert list(K.ElementContainerMatrix()) == []
    assert capfd.readouterr().out == ""


def test_lent_children_keep_their_list_alive():
    a = array((1.0, 2.0))
    child = a.PutPointer(0)
    y = a(0, "y")
    header = a.PutHeaderPointer()
    del a
    gc.collect()
    assert child.PutY() == (1.0, 2.0)
    assert tuple(y) == (1.0, 2.0)
    assert header.PutInt4("DETID") == 0

    m = K.ElementContainerMatrix()
    m.Add(array((5.0, 6.0)))
    ec = m(0, 0)
    vec = m(0, 0, 2)  # key order e, x, y
    del m
    gc.collect()
    assert ec.PutY() == (5.0, 6.0) and tuple(vec) == (5.0, 6.0)


def test_out_of_range_is_reported(capfd):
    calls = {
        "PutPointer": lambda a: a.PutPointer(2),
        "call": lambda a: a(2),
        "call with key": lambda a: a(2, "y"),
        "call with position": lambda a: a(2, 0),
        "ref": lambda a: a.ref(2),
        "EraseElement": lambda a: a.EraseElement(2),
        "ClearElement": lambda a: a.ClearElement(5),
    }
    for name, call in calls.items():
        a = array((1.0,), (2.0,))
        result = call(a)
        assert result in (None, 2), name
        assert capfd.readouterr().out == GET + "\n", name
        assert ys(a) == [(1.0,), (2.0,)], name
    a = array((1.0,))
    assert a.Put(3).PutSize() == 0
    assert capfd.readouterr().out == GET + "\n"


def test_hand_over_takes_ownership_once(capfd):
    a = array((1.0,))
    ec = spectrum((2.0,))
    assert a.AddPointer(ec) == 2
    assert not ec.thisown
    # The same object again: refused, the list holds it once.
    assert a.AddPointer(ec) == 2
    assert capfd.readouterr().out.splitlines() == [
        "NeutronVector::AddPointer(T*)",
        "This pointer is already held at index 1; it is not added again."]
    a.Set(0, ec)
    assert capfd.readouterr().out.splitlines() == [
        "NeutronVector::Set(UInt4,T*)",
        "This pointer is already held at index 1; slot 0 is left unchanged."]
    a.Set(1, ec)
    assert capfd.readouterr().out == "" and a(1).PutY() == (2.0,)

    # A child lent by another list is not taken: it would be deleted twice.
    b = K.EleConArr()
    assert b.AddPointer(a(0)) == 0
    b.Set(0, a(0))
    assert capfd.readouterr().out.splitlines() == [
        "NeutronVector::AddPointer(T*)",
        "This object belongs to another holder; hand over a copy instead.",
        "NeutronVector::Set(UInt4,T*)",
        "This object belongs to another holder; hand over a copy instead."]
    assert b.AddPointer(a.Put(0)) == 1

    # Set out of range leaves the object with the script.
    c = K.ElementContainerArray()
    spare = spectrum((9.0,))
    c.Set(0, spare)
    assert capfd.readouterr().out == GET + "\n" and spare.thisown
    c.Allocate(2)
    c.Set(1, spare)
    assert not spare.thisown and ys(c) == [None, (9.0,)]
    del a, b, c, ec
    gc.collect()
    assert spare.PutY() == (9.0,)


def test_edit_members(capfd):
    a = array((1.0,), (2.0,), (3.0,))
    assert a.EraseElement(0) == 2 and ys(a) == [(2.0,), (3.0,)]
    assert a.ClearElement(0) == 2 and ys(a) == [None, (3.0,)]
    assert a.copy(1) == 3 and ys(a) == [None, (3.0,), (3.0,)]
    assert a.copy(3) == 0
    assert capfd.readouterr().out == \
        "The argument is too large to return the pointer at NeutronVector::copy()\n"
    a.Resize(5)
    assert len(a) == 5 and a(4).PutSize() == 0
    a.Allocate(2)
    assert ys(a) == [None, None] and capfd.readouterr().out == ""
    a.erase()
    assert len(a) == 0 and a.PutHeader().PutInt4("DETID") == 0

    b = array((1.0, 2.0))
    assert b.Add(array((3.0,), (4.0,), detid=7)) == 3
    assert b.PutHeader().PutInt4("DETID") == 0
    b.Reverse()
    assert ys(b) == [(2.0, 1.0), (3.0,), (4.0,)]


def test_equal_assigns_and_returns_a_copy():
    a = array((1.0,), (2.0,), detid=3)
    b = array((5.0,), (6.0,), (7.0,))
    c = b.equal(a)
    assert type(c) is K.ElementContainerArray
    assert ys(b) == ys(c) == [(1.0,), (2.0,)]
    c(0, "y")[0] = 10.0
    assert b(0).PutY() == (1.0,) and a(0).PutY() == (1.0,)
    assert b.PutHeader().PutInt4("DETID") == 3
    base = K.EleConArr()
    assert type(base.equal(a)) is K.EleConArr and len(base) == 2


def test_header_members(capfd):
    a = K.ElementContainerArray()
    a.AddToHeader("RUN", 5)
    a.AddToHeader("L2", 1.5)
    a.AddToHeader("NAME", "det")
    a.AddToHeader("POS", K.VecDouble([1.0, 2.0]))
    h = a.PutHeader()
    assert (h.PutInt4("RUN"), h.PutDouble("L2"), h.PutString("NAME")) == (5, 1.5, "det")
    assert h.PutDoubleVector("POS") == (1.0, 2.0)
    a.AddToHeader("RUN", 6)
    assert capfd.readouterr().out.splitlines() == [
        '"RUN" has been registered for Int4 in this HeaderBase,', "you should choose another key."]
    fresh = K.HeaderBase()
    fresh.Add("RUN", 8)
    a.InputHeader(fresh)
    assert a.PutHeaderPointer().PutInt4("RUN") == 8 and a.PutHeaderPointer().CheckKey("L2") == 0


def test_matrix_access_and_transpose(capfd):
    h = K.HeaderBase()
    h.Add("RUN", 17)
    m = K.ElementContainerMatrix(h)
    m.Add(array((0.0,), (1.0,), (2.0,), detid=0))
    m.Add(array((10.0,), (11.0,), (12.0,), detid=1))
    assert m(1, 2).PutY() == (12.0,)
    assert tuple(m(1, 2, "y")) == (12.0,)
    assert m(0, 3) is None and m(0, 3, "y") is None
    assert capfd.readouterr().out == GET + "\n" + GET + "\n"

    t = m.Transpose()
    assert len(t) == 3 and [len(x) for x in t] == [2, 2, 2]
    assert [[ec.PutY()[0] for ec in x] for x in t] == [[0.0, 10.0], [1.0, 11.0], [2.0, 12.0]]
    assert t.PutHeader().PutInt4("RUN") == 17 and t(0).PutHeaderPointer().Empty()

    ragged = K.ElementContainerMatrix()
    ragged.Add(array((1.0,)))
    ragged.Add(array((1.0,), (2.0,)))
    same = ragged.Transpose()
    assert [len(x) for x in same] == [1, 2] and capfd.readouterr().out == ""

    copy = K.ElementContainerMatrix(m)
    copy(0, 0, "y")[0] = -1.0
    assert m(0, 0).PutY() == (0.0,)
    assert m.Put(1)(0).PutY() == (10.0,)
