import gc

import KoltaCore as K

GET = "The argument is too large to return the pointer at NeutronVector::get()"


def numbered(n):
    ec = K.ElementContainer()
    ec.Add("y", [float(n)])
    return ec


def grid(dims):
    t = K.TwoDimElementContainer(K.VecUInt4(dims))
    for x, n in enumerate(dims):
        for y in range(n):
            t(x, y).Add("y", [10.0 * x + y])
    return t


def test_shape_packed_form_and_matrix(capfd):
    t = grid([3, 0, 2])
    assert list(t.PutDimension()) == [3, 0, 2]
    assert [ec.Put("y")[0] for ec in t.PutPackedContainer()] == [0, 1, 2, 20, 21]
    assert t.Put(2, 1).Put("y") == (21.0,)
    assert t.Put(1, 0).PutSize() == 0
    assert t(3, 0) is None
    assert capfd.readouterr().out == GET + "\n" + GET + "\n"

    t.PutHeaderPointer().Add("RUN", 12)
    assert t.PutHeader().PutInt4("RUN") == 12
    m = t.ConvertToMatrix()
    assert [a.PutSize() for a in m] == [3, 0, 2]
    assert m.PutHeader().PutInt4("RUN") == 12

    # A plain list of spectra fills the packed form; extra spectra are dropped.
    t.InputPackedContainer([numbered(100 + k) for k in range(6)])
    assert [ec.Put("y")[0] for ec in t.PutPackedContainer()] == [100, 101, 102, 103, 104]


def test_copies_and_lent_parts():
    t = grid([1, 1])
    t.PutHeaderPointer().Add("RUN", 3)
    copy = K.TwoDimElementContainer(t)
    t(0, 0).SetValue("y", 0, -1.0)
    assert copy.Put(0, 0).Put("y") == (0.0,)
    assert copy.PutHeader().PutInt4("RUN") == 3

    child = copy(1, 0)
    header = copy.PutHeaderPointer()
    del copy
    gc.collect()
    assert child.Put("y") == (10.0,)
    assert header.PutInt4("RUN") == 3

    empty = K.TwoDimElementContainer()
    assert len(empty.PutPackedContainer()) == 0
    assert empty.ConvertToMatrix().PutSize() == 0
